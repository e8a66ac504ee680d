/*
 * Chooses where the run's result goes and writes it there. A non-empty option wins over the
 * ZQ_RESULT environment value. The record is rendered to JSON, written to a ".partial" sibling and
 * renamed over the target, so the target never holds half a result.
 */
#include "common/ResultFile.h"

#include "report/RecordJson.h"

#include <cerrno>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <system_error>

std::optional<std::string> ResultFilePath(const std::optional<std::string>& option,
                                          const EnvironmentValue& environment) {
    // An empty option falls through to the environment, and an empty variable or an empty
    // environment callable means no file.
    if (option && !option->empty()) return option;
    const char* variable = environment ? environment("ZQ_RESULT") : nullptr;
    if (variable && *variable) return std::string(variable);
    return std::nullopt;
}

bool WriteResultFile(const std::string& path, const RunRecord& record, std::string& error) {
    const auto pathOf = [](const std::string& text) {
        // The bytes are read as UTF-8 through char8_t, so a non-ASCII name isn't taken in the
        // local code page.
        return std::filesystem::path(std::u8string_view(reinterpret_cast<const char8_t*>(text.data()), text.size()));
    };
    const std::filesystem::path target = pathOf(path);
    const std::filesystem::path partial = pathOf(path + ".partial");
    const std::string text = RenderRecordJson(record);
    {
        std::ofstream out(partial, std::ios::binary | std::ios::trunc);
        if (!out) {
            error = std::generic_category().message(errno);
            return false;
        }
        out.write(text.data(), static_cast<std::streamsize>(text.size()));
        // close() flushes, so checking the stream afterwards catches errors of both the write and
        // the flush.
        out.close();
        if (!out) {
            std::error_code ignored;
            std::filesystem::remove(partial, ignored);
            error = std::generic_category().message(errno);
            return false;
        }
    }
    std::error_code renamed;
    std::filesystem::rename(partial, target, renamed);
    if (renamed) {
        std::error_code ignored;
        std::filesystem::remove(partial, ignored);
        error = renamed.message();
        return false;
    }
    return true;
}

// A failed write is only reported on stderr; the caller goes on either way.
void WriteResultIfAsked(const std::optional<std::string>& path, const RunRecord& record) {
    if (!path) return;
    std::string error;
    if (!WriteResultFile(*path, record, error)) {
        std::fprintf(stderr, "cannot write the result file \"%s\": %s\n", path->c_str(), error.c_str());
    }
}
