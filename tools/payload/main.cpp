// zq_payload: writes payload files (24-byte header + image), placeholder
// payloads and deterministic test images, and prints a payload's header.

#include "ToolOptions.h"
#include "payload/PayloadImage.h"

#include <cstdint>
#include <cstdio>
#include <fstream>
#include <iostream>
#include <iterator>
#include <limits>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace {

// Exit codes: 2 for a bad command line, 1 for a file that cannot be read or written, and 0 on
// success.
constexpr int BadArguments = 2;
constexpr int FileError = 1;
// Caps the generated test image at 64 MiB; it is also the largest --pages or --page-size that
// Number accepts.
constexpr std::uint64_t MaxImageBytes = 64ull * 1024 * 1024;
// Upper bounds handed to Number for the header's 16-bit and 32-bit fields.
constexpr std::uint64_t Max16 = std::numeric_limits<std::uint16_t>::max();
constexpr std::uint64_t Max32 = std::numeric_limits<std::uint32_t>::max();

constexpr std::string_view usage =
    "usage:\n"
    "  zq_payload write --image FILE --out FILE [--source 0x053F] [--target 0x053F] [--version 0x0106]\n"
    "                   [--flags 0x0] [--spare1 N] [--spare2 N] [--spare3 N] [--size N]\n"
    "      header + image; --size defaults to the image length\n"
    "  zq_payload placeholder --out FILE\n"
    "      a header alone marking \"no embedded payload\" (flags 0xFAFAFAFA)\n"
    "  zq_payload image --pages N --page-size N [--seed N] --out FILE\n"
    "      a deterministic test image of N pages\n"
    "  zq_payload show FILE\n"
    "      prints the header fields of a payload file, one per line\n"
    "Numbers are decimal or 0x-prefixed hexadecimal.\n";

// Always returns BadArguments, so callers can return its result directly; an empty problem prints
// only the usage text, and all of it goes to standard error.
int Usage(std::string_view problem) {
    if (!problem.empty()) std::cerr << "zq_payload: " << problem << "\n";
    std::cerr << usage;
    return BadArguments;
}

// Reads the whole file into memory. An empty file gives an empty vector; only a file that cannot
// be opened, or a hard read error, gives nullopt.
std::optional<std::vector<std::uint8_t>> ReadFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) return std::nullopt;
    std::vector<std::uint8_t> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    if (in.bad()) return std::nullopt;
    return bytes;
}

bool WriteFile(const std::string& path, std::span<const std::uint8_t> head, std::span<const std::uint8_t> body) {
    // trunc replaces any existing file. If opening fails, the stream is already failed, both
    // writes do nothing and the result is false.
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(head.data()), static_cast<std::streamsize>(head.size()));
    out.write(reinterpret_cast<const char*>(body.data()), static_cast<std::streamsize>(body.size()));
    // Closing before testing the stream lets a failed final flush show up in the result.
    out.close();
    return static_cast<bool>(out);
}

int WriteFailed(const std::string& path) {
    std::cerr << "zq_payload: cannot write " << path << "\n";
    return FileError;
}

// Reads the numbered options into the header; false (with `error`) on a bad value.
bool ReadHeaderOptions(const ToolOptions& options, PayloadHeader& header, std::string& error) {
    // Each entry pairs an option name with the header member it sets, so one loop per field width
    // handles every option.
    struct Field16 {
        const char* name;
        std::uint16_t* field;
    };
    struct Field32 {
        const char* name;
        std::uint32_t* field;
    };
    const Field16 fields16[] = {{"source", &header.sourceProductId},
                                {"target", &header.targetProductId},
                                {"version", &header.version},
                                {"spare2", &header.spare2}};
    const Field32 fields32[] = {
        {"flags", &header.flags}, {"spare1", &header.spare1}, {"spare3", &header.spare3}, {"size", &header.size}};
    // Fields are handled in table order, and the first bad value stops the loop with earlier
    // fields already stored. An option that is not given keeps whatever the header held.
    for (const auto& f : fields16) {
        if (!options.Has(f.name)) continue;
        // Number fills error with the message that Write passes on to Usage.
        const auto value = options.Number(f.name, Max16, error);
        if (!value) return false;
        *f.field = static_cast<std::uint16_t>(*value);
    }
    for (const auto& f : fields32) {
        if (!options.Has(f.name)) continue;
        const auto value = options.Number(f.name, Max32, error);
        if (!value) return false;
        *f.field = static_cast<std::uint32_t>(*value);
    }
    return true;
}

int Write(std::span<const std::string_view> args) {
    std::string error;
    const auto options = ToolOptions::Parse(
        args, {"image", "out", "source", "target", "version", "flags", "spare1", "spare2", "spare3", "size"}, error);
    if (!options) return Usage(error);
    if (!options->Has("image") || !options->Has("out")) return Usage("write needs --image and --out");

    const auto image = ReadFile(options->Text("image"));
    if (!image) {
        std::cerr << "zq_payload: cannot read " << options->Text("image") << "\n";
        return FileError;
    }
    // Checked before the cast below: a 4294967296-byte image would otherwise wrap to a size of 0.
    if (image->size() > Max32) return Usage("image too large for the size field");

    PayloadHeader header;
    // Defaults are set before ReadHeaderOptions so that any option given replaces them; an
    // explicit --size can therefore differ from the number of image bytes written.
    header.size = static_cast<std::uint32_t>(image->size());
    header.sourceProductId = 0x053F;
    header.targetProductId = 0x053F;
    header.version = 0x0106;
    if (!ReadHeaderOptions(*options, header, error)) return Usage(error);

    const auto head = SerializePayloadHeader(header);
    // The serialized header goes first, followed by the image bytes unchanged.
    if (!WriteFile(options->Text("out"), head, *image)) return WriteFailed(options->Text("out"));
    return 0;
}

int Placeholder(std::span<const std::string_view> args) {
    std::string error;
    const auto options = ToolOptions::Parse(args, {"out"}, error);
    if (!options) return Usage(error);
    if (!options->Has("out")) return Usage("placeholder needs --out");

    PayloadHeader header;
    // The placeholder's IDs and version are all ones, and its body is empty, so the file holds
    // only the header.
    header.sourceProductId = 0xFFFF;
    header.targetProductId = 0xFFFF;
    header.flags = PlaceholderFlags;
    header.version = 0xFFFF;
    if (!WriteFile(options->Text("out"), SerializePayloadHeader(header), {})) return WriteFailed(options->Text("out"));
    return 0;
}

int Image(std::span<const std::string_view> args) {
    std::string error;
    const auto options = ToolOptions::Parse(args, {"pages", "page-size", "seed", "out"}, error);
    if (!options) return Usage(error);
    if (!options->Has("pages") || !options->Has("page-size") || !options->Has("out")) {
        return Usage("image needs --pages, --page-size and --out");
    }
    // Number keeps each factor at or below MaxImageBytes; their product is checked further down.
    const auto pages = options->Number("pages", MaxImageBytes, error);
    if (!pages) return Usage(error);
    const auto pageSize = options->Number("page-size", MaxImageBytes, error);
    if (!pageSize) return Usage(error);
    // The seed defaults to 1 when absent; a seed above Max32 fails in Number and is reported
    // through the same check.
    std::optional<std::uint64_t> seed = 1;
    if (options->Has("seed")) seed = options->Number("seed", Max32, error);
    if (!seed) return Usage(error);
    // Comparing against a quotient keeps pages * pageSize from overflowing, and the zero test
    // comes first so the division is never by zero. With page-size 4096, 16384 pages (exactly 64
    // MiB) pass and 16385 fail.
    if (*pages == 0 || *pageSize == 0 || *pages > MaxImageBytes / *pageSize) {
        return Usage("the image must be 1 byte to 64 MiB");
    }

    // xorshift32: the same seed always gives the same bytes; seed 0 is moved off the fixed point.
    std::uint32_t state = static_cast<std::uint32_t>(*seed) ^ 0x9E3779B9u;
    // The state is zero only when the seed equals the XOR constant. A zero state stays zero under
    // every shift-and-xor, so it is replaced by 1.
    if (state == 0) state = 1;
    std::vector<std::uint8_t> bytes(static_cast<std::size_t>(*pages * *pageSize));
    for (auto& byte : bytes) {
        state ^= state << 13;
        state ^= state >> 17;
        state ^= state << 5;
        // Each byte is the top 8 bits of the state after one xorshift step.
        byte = static_cast<std::uint8_t>(state >> 24);
    }
    // No header here: the output is raw image bytes, suitable as the --image input of write.
    if (!WriteFile(options->Text("out"), {}, bytes)) return WriteFailed(options->Text("out"));
    return 0;
}

int Show(std::span<const std::string_view> args) {
    // show takes exactly one positional path and no options.
    if (args.size() != 1) return Usage("show takes one file name");
    const std::string path(args[0]);
    const auto bytes = ReadFile(path);
    if (!bytes) {
        std::cerr << "zq_payload: cannot read " << path << "\n";
        return FileError;
    }
    // first<PayloadHeaderSize> needs at least that many bytes, so shorter files are rejected
    // before parsing.
    if (bytes->size() < PayloadHeaderSize) {
        std::cerr << "zq_payload: " << path << " is shorter than a payload header\n";
        return FileError;
    }
    const PayloadHeader header = ParsePayloadHeader(std::span(*bytes).first<PayloadHeaderSize>());
    std::printf("size = 0x%08x (%u)\n", static_cast<unsigned>(header.size), static_cast<unsigned>(header.size));
    std::printf("sourceProductId = 0x%04x\n", static_cast<unsigned>(header.sourceProductId));
    std::printf("targetProductId = 0x%04x\n", static_cast<unsigned>(header.targetProductId));
    std::printf("spare1 = 0x%08x\n", static_cast<unsigned>(header.spare1));
    // Flags equal to PlaceholderFlags are tagged, which marks files made by the placeholder
    // command.
    std::printf("flags = 0x%08x%s\n", static_cast<unsigned>(header.flags),
                header.flags == PlaceholderFlags ? " (placeholder)" : "");
    std::printf("version = 0x%04x\n", static_cast<unsigned>(header.version));
    std::printf("spare2 = 0x%04x\n", static_cast<unsigned>(header.spare2));
    std::printf("spare3 = 0x%08x\n", static_cast<unsigned>(header.spare3));
    // Counted from the file's length, independent of the size field, so a mismatch between the two
    // shows up in the output.
    std::printf("image bytes in file = %zu\n", bytes->size() - PayloadHeaderSize);
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    // Skips argv[0]; the string_views point into argv, which stays alive for the whole run.
    std::vector<std::string_view> args(argv + 1, argv + argc);
    if (args.empty()) return Usage("");
    const std::string_view command = args.front();
    // The command word is left out of rest, so each handler parses only its own options.
    const std::span<const std::string_view> rest(args.data() + 1, args.size() - 1);
    if (command == "write") return Write(rest);
    if (command == "placeholder") return Placeholder(rest);
    if (command == "image") return Image(rest);
    if (command == "show") return Show(rest);
    // Help goes to standard output with status 0, unlike Usage, which writes to standard error and
    // returns 2.
    if (command == "help" || command == "--help" || command == "-h") {
        std::cout << usage;
        return 0;
    }
    return Usage("unknown command " + std::string(command));
}
