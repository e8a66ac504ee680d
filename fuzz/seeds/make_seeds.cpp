// Writes the seed corpus of every fuzz target: zq_fuzz_seeds DIR makes
// DIR/<target>/<seed> for each. The seeds are well-formed inputs built with the
// program's own writers where it has them, so the fuzzers start from inputs
// that reach deep, and nothing binary is kept in the source tree.

#include "harness/ByteStream.h"
#include "harness/ControllerCommand.h"
#include "harness/StreamIO.h"

#include "base/CommandLine.h"
#include "base/RunFlags.h"
#include "text/VersionBlock.h"
#include "base/ControllerVendorId.h"
#include "device/ZQ_Device.h"
#include "payload/PayloadImage.h"
#include "text/StringTable.h"

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <initializer_list>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace {

using Bytes = std::vector<std::uint8_t>;
using fuzz::ByteWriter;
namespace answer = fuzz::answer;

// Collects seed files under one root directory, each at root/target/name; a failed write does not
// stop the run, it only clears ok_, so every seed is still attempted and main reports the failure
// once at the end.
class Corpus {
public:
    explicit Corpus(std::filesystem::path root) : root_(std::move(root)) {}

    // Makes the target's folder if needed, then truncates and writes the file in binary; ok_
    // reflects the stream state right after the write, and written_ counts every attempt, failed
    // or not.
    void Add(std::string_view target, std::string_view name, std::span<const std::uint8_t> bytes) {
        const auto folder = root_ / target;
        std::filesystem::create_directories(folder);
        std::ofstream out(folder / name, std::ios::binary | std::ios::trunc);
        out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
        ok_ = ok_ && static_cast<bool>(out);
        ++written_;
    }
    // Text seeds are written as their raw characters, with no terminator added.
    void Add(std::string_view target, std::string_view name, std::string_view text) {
        Add(target, name, std::span(reinterpret_cast<const std::uint8_t*>(text.data()), text.size()));
    }
    bool Ok() const { return ok_; }
    int Written() const { return written_; }

private:
    std::filesystem::path root_;
    bool ok_ = true;
    int written_ = 0;
};

// A filler whose bytes differ from their neighbours, so a copy that is shifted or cut shows up: 1,
// 8, 15, 22, … (i * 7 + 1 kept to its low byte, so i = 37 gives 260 and writes 4).
Bytes Counting(std::size_t count) {
    Bytes out(count);
    for (std::size_t i = 0; i < count; ++i) out[i] = static_cast<std::uint8_t>(i * 7 + 1);
    return out;
}

// A zeroed buffer of the given size with single bytes set; each index must be below size, since
// operator[] does no check, and a later pair for the same index overwrites an earlier one.
Bytes At(std::size_t size, std::initializer_list<std::pair<std::size_t, std::uint8_t>> values) {
    Bytes out(size, 0);
    for (const auto& [index, value] : values) out[index] = value;
    return out;
}

// Concatenates the parts in the order given.
Bytes Join(std::initializer_list<Bytes> parts) {
    Bytes out;
    for (const auto& part : parts) out.insert(out.end(), part.begin(), part.end());
    return out;
}

// --- payload ---------------------------------------------------------------

Bytes Payload(std::uint32_t size, std::uint32_t flags, std::size_t imageBytes) {
    // The header's size field is set apart from imageBytes, so a seed can declare more or fewer
    // image bytes than it carries; Payload(100, 0, 10) gives a 24-byte header and only 10 image
    // bytes behind it.
    PayloadHeader header;
    header.size = size;
    header.sourceProductId = 0x053F;
    header.targetProductId = 0x0540;
    header.flags = flags;
    header.version = 0x0106;
    const auto head = SerializePayloadHeader(header);
    return Join({Bytes(head.begin(), head.end()), Counting(imageBytes)});
}

// The seeds cover a full image, an image followed by 16 unclaimed bytes (32 declared, 48 present),
// the placeholder flags, a declared size past the end, and 10 bytes that are shorter than the
// header.
void PayloadSeeds(Corpus& corpus) {
    constexpr std::string_view target = "payload_fuzzer";
    corpus.Add(target, "image", Payload(64, 0, 64));
    corpus.Add(target, "image-with-tail", Payload(32, RunFlag::Force | RunFlag::FirmwareKind, 48));
    corpus.Add(target, "placeholder", Payload(0, PlaceholderFlags, 0));
    corpus.Add(target, "image-cut-short", Payload(100, 0, 10));
    corpus.Add(target, "no-header", Counting(10));
}

// --- command line ----------------------------------------------------------

void CommandLineSeeds(Corpus& corpus) {
    // The lines mix short and long switches, doubled blanks, a tab, a line break, quotes and a
    // lone slash.
    constexpr std::string_view target = "command_line_fuzzer";
    corpus.Add(target, "file-silent", "/f ./fw.bin /s");
    corpus.Add(target, "forced-file", "/i ../images/fw.bin /p /v");
    corpus.Add(target, "information", "/? /h /m /x /a /b");
    corpus.Add(target, "long-switches", "/F  name.bin  /SILENT /Auto");
    // A name one character over MaxFileNameLength, followed by a second /f that carries a name of
    // normal length.
    corpus.Add(target, "name-too-long", "/f " + std::string(MaxFileNameLength + 1, 'a') + " /f b.bin");
    corpus.Add(target, "line-end", "/f a.bin\n/s");
    corpus.Add(target, "stray-words", "word /f\tt.bin \"q\" /");
}

// --- version block ---------------------------------------------------------

void VersionBlockSeeds(Corpus& corpus) {
    // Built with the program's own BuildVersionBlock, so the fuzzer starts from blocks the reader
    // is made to accept.
    constexpr std::string_view target = "version_block_fuzzer";
    corpus.Add(target, "block", BuildVersionBlock("1.0.4"));
    corpus.Add(target, "long-value", BuildVersionBlock(std::string(200, '9')));
    // Another string first, whose text holds a 'P' that is not the key's.
    Bytes other;
    // The explicit length of 19 keeps the two embedded NULs, which a plain literal would end at;
    // each character is then written as two bytes, low byte first, with a zero high byte.
    for (const char c : std::string_view("Company Product\0PP\0", 19)) {
        other.push_back(static_cast<std::uint8_t>(c));
        other.push_back(0);
    }
    const Bytes block = BuildVersionBlock("2.1");
    // The extra string is spliced in at byte 40 of the built block, with the block's bytes before
    // and after kept in order.
    corpus.Add(target, "other-string-first",
               Join({Bytes(block.begin(), block.begin() + 40), other, Bytes(block.begin() + 40, block.end())}));
    // Plain text, not a block at all.
    corpus.Add(target, "text", "1.0.4-rc1");
}

// --- report descriptor -----------------------------------------------------

void ReportDescriptorSeeds(Corpus& corpus) {
    // Each descriptor below is a fixed byte sequence, and the comments above each one say what it
    // describes.
    constexpr std::string_view target = "report_descriptor_fuzzer";
    // A controller's interface: vendor page, feature reports 3 to 6.
    corpus.Add(target, "controller",
               Bytes{0x06, 0x00, 0xFF, 0x09, 0x01, 0xA1, 0x01, 0x85, 0x03, 0x09, 0x02, 0x75, 0x08, 0x95,
                     0x07, 0xB1, 0x02, 0x85, 0x04, 0x09, 0x03, 0x95, 0x17, 0xB1, 0x02, 0x85, 0x05, 0x09,
                     0x04, 0x95, 0x47, 0xB1, 0x02, 0x85, 0x06, 0x09, 0x05, 0x95, 0x07, 0xB1, 0x02, 0xC0});
    // A mouse: buttons as a usage range, padding, two axes.
    corpus.Add(target, "mouse", Bytes{0x05, 0x01, 0x09, 0x02, 0xA1, 0x01, 0x09, 0x01, 0xA1, 0x00, 0x05, 0x09, 0x19,
                                      0x01, 0x29, 0x03, 0x15, 0x00, 0x25, 0x01, 0x95, 0x03, 0x75, 0x01, 0x81, 0x02,
                                      0x95, 0x01, 0x75, 0x05, 0x81, 0x03, 0x05, 0x01, 0x09, 0x30, 0x09, 0x31, 0x15,
                                      0x81, 0x25, 0x7F, 0x75, 0x08, 0x95, 0x02, 0x81, 0x06, 0xC0, 0xC0});
    // Push and Pop around a long item, four-byte data, an array output.
    corpus.Add(target, "push-pop-long", Bytes{0xA4, 0x77, 0x08, 0x00, 0x00, 0x00, 0x95, 0x01, 0xFE, 0x02, 0x00, 0xAA,
                                              0xBB, 0xB4, 0x09, 0x01, 0x09, 0x00, 0x91, 0x00, 0x09, 0x01, 0xB1, 0x02});
}

// --- controllers -----------------------------------------------------------

using fuzz::ControllerCommand;
using fuzz::ControllerKind;

// Writes the command as one byte and returns the writer, so the command's arguments can be chained
// straight after it.
ByteWriter& Command(ByteWriter& w, ControllerCommand command) { return w.Byte(static_cast<std::uint8_t>(command)); }

// The identity reply: running firmware 1.06, capability flag, 4 KiB pages.
Bytes Identity() { return At(24, {{0, 4}, {2, '1'}, {3, 0x01}, {4, 0x06}, {5, 0x80}, {19, 1}, {21, 0x10}}); }
// 18 zeroed bytes with the vendor id at offsets 8–9 and the product id at 10–11, low byte first;
// 0x053F becomes 0x3F, 0x05.
Bytes DeviceDescriptor(std::uint16_t vendorId, std::uint16_t productId) {
    return At(18, {{8, static_cast<std::uint8_t>(vendorId)},
                   {9, static_cast<std::uint8_t>(vendorId >> 8)},
                   {10, static_cast<std::uint8_t>(productId)},
                   {11, static_cast<std::uint8_t>(productId >> 8)}});
}
// 18 zeroed bytes with only offset 14 set to the given interface class.
Bytes ConfigurationOf(std::uint8_t interfaceClass) { return At(18, {{14, interfaceClass}}); }

// Argument order is block, shape, then the 16-bit length; shape is 0 unless a seed passes one.
void ReadBlockArguments(ByteWriter& w, std::uint8_t block, std::uint16_t length, std::uint8_t shape = 0) {
    w.Byte(block).Byte(shape).Word(length);
}

// The first byte picks the controller kind and the path follows as a LongChunk; after that, each
// command byte is followed by the answers that StreamIO hands out, in the order the controller
// asks for them.
void HidControllerSeed(Corpus& corpus) {
    ByteWriter w;
    const std::string_view path = "hid#vid_2e5a&pid_053f#7&1a2b&0&0000";
    w.Byte(static_cast<std::uint8_t>(ControllerKind::Hid))
        .LongChunk(std::span(reinterpret_cast<const std::uint8_t*>(path.data()), path.size()));
    Command(w, ControllerCommand::GetIdentity);
    // answer::Opened and answer::Done both write the byte 1, so the two are the same on the wire
    // and only name the purpose; answer::Refused writes 0.
    answer::Opened(w);
    answer::Attributes(w, ControllerVendorId, 0x053F);
    answer::ValueCaps(w, 1);
    Command(w, ControllerCommand::GetId);
    answer::Replied(w, Identity());
    Command(w, ControllerCommand::SetMode).Byte(6);
    answer::Done(w);
    Command(w, ControllerCommand::WritePage).Byte(64).Word(0x0040).Bytes(Counting(64));
    answer::Done(w);
    Command(w, ControllerCommand::SetPage).Byte(1);
    answer::Done(w);
    Command(w, ControllerCommand::Commit);
    // For Commit the seed gives a refused status byte first and then a successful one.
    answer::Refused(w);
    answer::Done(w);
    Command(w, ControllerCommand::GetStatus);
    answer::Replied(w, At(8, {{0, 6}, {2, 1}}));
    Command(w, ControllerCommand::ReadBlock);
    ReadBlockArguments(w, 1, 16);
    answer::Done(w);
    answer::Replied(w, Join({At(8, {{0, 5}}), Counting(64)}));
    Command(w, ControllerCommand::WriteBlock).Byte(1).Byte(16).Bytes(Counting(16));
    answer::Done(w);
    answer::Done(w);
    Command(w, ControllerCommand::Reset).Byte(1);
    answer::Done(w);
    Command(w, ControllerCommand::RestoreDefaults);
    answer::Done(w);
    // No answers are written after this ReadBlock's arguments; the next bytes in the seed are the
    // GetId command and three refusals.
    Command(w, ControllerCommand::ReadBlock);
    ReadBlockArguments(w, 1, 100);
    Command(w, ControllerCommand::GetId);
    answer::Refused(w);
    answer::Refused(w);
    answer::Refused(w);
    Command(w, ControllerCommand::CloseChannel);
    corpus.Add("controller_fuzzer", "hid-interface", w.Data());
}

void OrcaHidControllerSeed(Corpus& corpus) {
    ByteWriter w;
    // Kind OrcaHid followed by the number 3, the same number that the HID-class device has in
    // DriverSearch.
    w.Byte(static_cast<std::uint8_t>(ControllerKind::OrcaHid)).Long(3);
    Command(w, ControllerCommand::IsHidClass);
    answer::Opened(w);
    answer::Done(w);
    answer::Replied(w, ConfigurationOf(3));
    Command(w, ControllerCommand::GetIdentity);
    answer::Done(w);
    answer::Replied(w, DeviceDescriptor(ControllerVendorId, 0x0502));
    Command(w, ControllerCommand::GetId);
    answer::Done(w);
    answer::Replied(w, Identity());
    Command(w, ControllerCommand::SetMode).Byte(6);
    answer::Done(w);
    Command(w, ControllerCommand::WritePage).Byte(64).Word(0).Bytes(Counting(64));
    answer::Done(w);
    Command(w, ControllerCommand::SetPage).Byte(0);
    answer::Done(w);
    Command(w, ControllerCommand::Commit);
    answer::Done(w);
    // GetStatus here gets a success, a refusal and then a reply, three status bytes in a row.
    Command(w, ControllerCommand::GetStatus);
    answer::Done(w);
    answer::Refused(w);
    answer::Replied(w, At(8, {{0, 6}, {2, 1}}));
    Command(w, ControllerCommand::ReadBlock);
    ReadBlockArguments(w, 5, 60);
    answer::Done(w);
    answer::Done(w);
    answer::Replied(w, Join({At(8, {{0, 5}}), Counting(60)}));
    Command(w, ControllerCommand::WriteBlock).Byte(5).Byte(8).Bytes(Counting(8));
    answer::Done(w);
    answer::Done(w);
    Command(w, ControllerCommand::OpenChannel);
    answer::Opened(w);
    Command(w, ControllerCommand::RestoreDefaults);
    answer::Done(w);
    corpus.Add("controller_fuzzer", "driver-hid", w.Data());
}

void VendorControllerSeed(Corpus& corpus) {
    ByteWriter w;
    // Kind Vendor followed by the number 5, the same number that the vendor-class device has in
    // DriverSearch.
    w.Byte(static_cast<std::uint8_t>(ControllerKind::Vendor)).Long(5);
    Command(w, ControllerCommand::GetIdentity);
    answer::Opened(w);
    answer::Done(w);
    answer::Replied(w, DeviceDescriptor(ControllerVendorId, 0x053F));
    Command(w, ControllerCommand::IsHidClass);
    answer::Done(w);
    answer::Replied(w, At(9, {{5, 0xFF}}));
    Command(w, ControllerCommand::GetId);
    answer::Done(w);
    answer::Replied(w, At(16, {{3, 0x01}, {4, 0x05}}));
    Command(w, ControllerCommand::SetMode).Byte(7);
    // SetMode is refused, and several commands below carry no answers, so the controller's failure
    // paths get exercised.
    answer::Refused(w);
    Command(w, ControllerCommand::WritePage).Byte(32).Word(0x0100).Bytes(Counting(32));
    answer::Done(w);
    Command(w, ControllerCommand::SetPage).Byte(0);
    Command(w, ControllerCommand::Commit);
    Command(w, ControllerCommand::GetStatus);
    answer::Done(w);
    answer::Replied(w, At(28, {{2, 1}}));
    Command(w, ControllerCommand::ReadBlock);
    ReadBlockArguments(w, 1, 300);
    answer::Done(w);
    answer::Replied(w, Counting(200));
    Command(w, ControllerCommand::ReadBlock);
    // The largest 16-bit length, with shape 1, and no answer after it.
    ReadBlockArguments(w, 1, 0xFFFF, 1);
    Command(w, ControllerCommand::WriteBlock).Byte(1).Byte(50).Bytes(Counting(50));
    answer::Done(w);
    Command(w, ControllerCommand::WriteBlock).Byte(1).Byte(51).Bytes(Counting(51));
    Command(w, ControllerCommand::Reset).Byte(0);
    Command(w, ControllerCommand::RestoreDefaults);
    corpus.Add("controller_fuzzer", "driver-vendor", w.Data());
}

// --- device lists ----------------------------------------------------------

// The driver's list: 4 bytes of its own, then 16-bit little-endian numbers.
Bytes DriverList(std::initializer_list<std::uint16_t> numbers) {
    // Four leading bytes, then each number as two bytes, low byte first; {3, 0, 5} gives 10 bytes
    // that end 03 00 00 00 05 00.
    Bytes out = {0xDE, 0xAD, 0xBE, 0xEF};
    for (const std::uint16_t n : numbers) {
        out.push_back(static_cast<std::uint8_t>(n));
        out.push_back(static_cast<std::uint8_t>(n >> 8));
    }
    return out;
}

// A search of the driver's devices 3 (HID class), 0 (skipped) and 5 (vendor class).
void DriverSearch(ByteWriter& w) {
    answer::Opened(w);  // the control device
    const Bytes list = DriverList({3, 0, 5});
    // The count passed is the list's byte length, 10 here, not the number of entries, because
    // StreamIO::Control hands the Word back as the returned size.
    answer::Listed(w, static_cast<std::uint16_t>(list.size()), list);
    answer::Opened(w);  // probe of 3
    answer::Opened(w);
    answer::Done(w);
    answer::Replied(w, ConfigurationOf(3));
    answer::Done(w);
    answer::Replied(w, DeviceDescriptor(ControllerVendorId, 0x0502));
    // The vendor-class probe answers one more open, before its device descriptor, than the
    // HID-class probe does.
    answer::Opened(w);  // probe of 5
    answer::Opened(w);
    answer::Done(w);
    answer::Replied(w, ConfigurationOf(0xFF));
    answer::Opened(w);
    answer::Done(w);
    answer::Replied(w, DeviceDescriptor(ControllerVendorId, 0x053F));
}

// A walk over a controller's interface and another vendor's.
void HidSearch(ByteWriter& w) {
    // Each member is its path, then an open, the attributes and the value-caps count; the second
    // device reports 0 value caps, and WalkEnd's byte 0 (0 mod 4) ends the walk.
    answer::WalkOpened(w);
    answer::WalkMember(w, "hid#vid_2e5a&pid_053f#7&1a2b&0&0000");
    answer::Opened(w);
    answer::Attributes(w, ControllerVendorId, 0x053F);
    answer::ValueCaps(w, 1);
    answer::WalkMember(w, "hid#vid_046d&pid_c077#7&99&12&0000");
    answer::Opened(w);
    answer::Attributes(w, 0x046D, 0xC077);
    answer::ValueCaps(w, 0);
    answer::WalkEnd(w);
}

// A search of `count` driver devices, 1 to count, all controllers of the HID class.
void FullDriverSearch(ByteWriter& w, std::uint16_t count) {
    // The list is 4 + 2 × count bytes long, and every device gets the same six answers as device 3
    // in DriverSearch.
    answer::Opened(w);
    Bytes list = DriverList({});
    for (std::uint16_t number = 1; number <= count; ++number) {
        list.push_back(static_cast<std::uint8_t>(number));
        list.push_back(static_cast<std::uint8_t>(number >> 8));
    }
    answer::Listed(w, static_cast<std::uint16_t>(list.size()), list);
    for (std::uint16_t number = 1; number <= count; ++number) {
        answer::Opened(w);
        answer::Opened(w);
        answer::Done(w);
        answer::Replied(w, ConfigurationOf(3));
        answer::Done(w);
        answer::Replied(w, DeviceDescriptor(ControllerVendorId, 0x0502));
    }
}

// How the selected controller's channel is closed (see device_list_fuzzer.cpp).
enum class Closing : std::uint8_t { ByDevice, ByNewSearch, WithDevice };

// Each seed starts with a byte (0 before the driver-list answers, 1 before the walk answers) and a
// 16-bit product id, then one search, a 32-bit path, a second search, a selection byte, the open
// and identity answers, and a Closing value.
void DeviceListSeeds(Corpus& corpus) {
    constexpr std::string_view target = "device_list_fuzzer";
    {
        ByteWriter w;
        w.Byte(0).Word(0xFFFF);
        DriverSearch(w);
        w.Long(static_cast<std::uint32_t>(AnyPath));
        DriverSearch(w);
        w.Byte(1);
        answer::Opened(w);
        answer::Done(w);
        answer::Replied(w, Identity());
        // ByNewSearch is followed by a third search's answers.
        w.Byte(static_cast<std::uint8_t>(Closing::ByNewSearch));
        DriverSearch(w);
        corpus.Add(target, "driver", w.Data());
    }
    {
        // More controllers than the list holds.
        ByteWriter w;
        w.Byte(0).Word(0x0502);
        FullDriverSearch(w, MaxControllers + 4);
        w.Long(static_cast<std::uint32_t>(AnyPath));
        FullDriverSearch(w, MaxControllers + 4);
        // The last index that a list of MaxControllers entries has, with four more controllers
        // found than that.
        w.Byte(MaxControllers - 1);
        answer::Opened(w);
        answer::Done(w);
        answer::Replied(w, Identity());
        w.Byte(static_cast<std::uint8_t>(Closing::WithDevice));
        corpus.Add(target, "driver-full-list", w.Data());
    }
    {
        ByteWriter w;
        w.Byte(1).Word(0x053F);
        HidSearch(w);
        w.Long(0);
        HidSearch(w);
        w.Byte(0);
        answer::Opened(w);
        // The HID route's identity reply follows the open directly, with no separate success byte
        // before it.
        answer::Replied(w, Identity());
        w.Byte(static_cast<std::uint8_t>(Closing::ByDevice));
        corpus.Add(target, "hid", w.Data());
    }
    {
        ByteWriter w;
        w.Byte(1).Word(0xFFFF);
        // A status byte of 0 followed by the error as a Long, which is exactly what OpenHidWalk
        // reads before it returns null.
        answer::WalkFailed(w, 0x0D);
        w.Long(static_cast<std::uint32_t>(AnyPath));
        answer::WalkOpened(w);
        // Byte 2 (2 mod 4) gives NoMemory, and the seed ends there with no WalkEnd.
        answer::WalkNoMemory(w);
        corpus.Add(target, "hid-walk-fails", w.Data());
    }
}

// --- message formatter -----------------------------------------------------

void MessageFormatterSeeds(Corpus& corpus) {
    constexpr std::string_view target = "message_formatter_fuzzer";
    // Lays a seed out as the fuzzer reads it: the value count as one byte (the fuzzer takes it mod
    // 11), each value as a Long, then the format text.
    const auto seed = [&](std::string_view name, std::initializer_list<std::uint32_t> values, std::string_view text) {
        ByteWriter w;
        w.Byte(static_cast<std::uint8_t>(values.size()));
        for (const std::uint32_t value : values) w.Long(value);
        w.Text(text);
        corpus.Add(target, name, w.Data());
    };
    // The string table's own texts with inserts.
    for (const int id : {StringId::LoadError, StringId::ConfirmQuestion, StringId::Downloading, StringId::DownloadError,
                         StringId::UpdatedToRevision}) {
        // Every text from the string table gets two values, so its inserts have something to fill
        // in.
        seed("string-" + std::to_string(id), {0x800203EA, 0x0106}, LoadStringId(id));
    }
    // Four inserts are referenced but only three values are given, alongside %0, %% and a mix of
    // conversions.
    seed("conversions", {0xFFFFFFFF, 42, 7}, "%1!d! %2!08x! %3!-4u!| %1!#o! %2!c! %1!lX! %% %4 %0tail");
    seed("no-values", {}, "%1 %2!x! 100%");
}

}  // namespace

// Exits with 2 on a wrong argument count and with 1 if any seed failed to write; the count printed
// includes every attempted seed.
int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s DIR\n", argv[0]);
        return 2;
    }
    Corpus corpus(argv[1]);
    PayloadSeeds(corpus);
    CommandLineSeeds(corpus);
    VersionBlockSeeds(corpus);
    ReportDescriptorSeeds(corpus);
    HidControllerSeed(corpus);
    OrcaHidControllerSeed(corpus);
    VendorControllerSeed(corpus);
    DeviceListSeeds(corpus);
    MessageFormatterSeeds(corpus);
    if (!corpus.Ok()) {
        std::fprintf(stderr, "could not write the seeds under %s\n", argv[1]);
        return 1;
    }
    std::printf("%d seeds under %s\n", corpus.Written(), argv[1]);
    return 0;
}
