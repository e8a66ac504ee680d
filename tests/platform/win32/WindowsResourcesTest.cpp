// The resources linked into the program (and into this test program): the
// payload, the version block, the string table, icon 128 and the two dialog
// templates as Windows builds them into windows.
#include "text/VersionBlock.h"
#include "payload/PayloadImage.h"
#include "text/StringTable.h"
#include "win32/ResourceIds.h"
#include "win32/WindowsResources.h"
#include "win32/WindowsApi.h"
#include "DialogTemplateReader.h"

#include <gtest/gtest.h>

#include <array>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace {

// With a payload file set at build time, the resource must match its bytes; with none, it must be
// just a serialized header with 0xFFFF product IDs and version and PlaceholderFlags.
std::vector<std::uint8_t> ExpectedPayload() {
    const std::string file = ZQ_TEST_EMBEDDED_PAYLOAD;
    if (file.empty()) {
        // No image, any product, no version.
        PayloadHeader placeholder;
        placeholder.sourceProductId = 0xFFFF;
        placeholder.targetProductId = 0xFFFF;
        placeholder.version = 0xFFFF;
        placeholder.flags = PlaceholderFlags;
        const auto bytes = SerializePayloadHeader(placeholder);
        return {bytes.begin(), bytes.end()};
    }
    std::ifstream in(file, std::ios::binary);
    // Reads the whole file as bytes; a file that cannot be read gives an empty vector, which then
    // fails the comparison.
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

TEST(WindowsResources, TheFirmwareResourceHoldsTheBuildsPayload) {
    WindowsResources resources;
    const ResourceBytes payload = resources.Payload();
    ASSERT_EQ(payload.status, ResourceStatus::Ok);
    const std::vector<std::uint8_t> expected = ExpectedPayload();
    EXPECT_EQ(std::vector<std::uint8_t>(payload.bytes.begin(), payload.bytes.end()), expected);

    PayloadImage image;
    // The placeholder also loads, as an empty image: size 0, flags 0 rather than the header's
    // PlaceholderFlags, version 0xFFFF and no data.
    EXPECT_TRUE(LoadEmbeddedPayload(image, resources));
    if (std::string(ZQ_TEST_EMBEDDED_PAYLOAD).empty()) {
        EXPECT_EQ(image.size, 0u);
        EXPECT_EQ(image.flags, 0u);
        EXPECT_EQ(image.version, 0xFFFF);
        EXPECT_EQ(image.data, nullptr);
    }
}

TEST(WindowsResources, TheVersionBlockGivesTheProductVersionLine) {
    WindowsResources resources;
    const ResourceBytes block = resources.VersionBlock();
    ASSERT_EQ(block.status, ResourceStatus::Ok);
    // The block must scan to the single line "ProductVersion", a space, the build's version and a
    // newline.
    EXPECT_EQ(ScanProductVersion(block.bytes), "ProductVersion " ZQ_TEST_PRODUCT_VERSION "\n");
}

TEST(WindowsResources, AModuleWithoutThemReportsThemNotFound) {
    // Handed kernel32's module, which has none of the program's resources, so the payload is
    // reported NotFound.
    WindowsResources resources(GetModuleHandleA("kernel32.dll"));
    EXPECT_EQ(resources.Payload().status, ResourceStatus::NotFound);
    // LastSystemError reports the thread's last error, here the value just set.
    SetLastError(1234);
    EXPECT_EQ(resources.LastSystemError(), 1234u);
    // The load-error box stays string 111 with this error in it ("Win error").
    EXPECT_FALSE(resources.LoadErrorText(0x8003C012).has_value());
}

TEST(WindowsStringTable, HoldsExactlyTheProgramsTexts) {
    HINSTANCE instance = GetModuleHandleA(nullptr);
    // Each ID from 90 to 140 is checked, present or not: a missing string gives LoadStringA 0, so
    // LoadStringId must give an empty text for it too.
    for (int id = 90; id <= 140; ++id) {
        SCOPED_TRACE(id);
        std::array<char, 512> text{};
        const int length = LoadStringA(instance, static_cast<UINT>(id), text.data(), static_cast<int>(text.size()));
        // The negative guard keeps a failed load from becoming a huge string length.
        EXPECT_EQ(std::string(text.data(), static_cast<std::size_t>(std::max(length, 0))), LoadStringId(id));
    }
}

TEST(WindowsIcon, IsThereInTheSizesTheWindowsUse) {
    HINSTANCE instance = GetModuleHandleA(nullptr);
    for (int size : {16, 32, 48}) {
        SCOPED_TRACE(size);
        HICON icon = static_cast<HICON>(
            LoadImageA(instance, MAKEINTRESOURCEA(IDR_MAINFRAME), IMAGE_ICON, size, size, LR_DEFAULTCOLOR));
        ASSERT_NE(icon, nullptr);
        ICONINFO info{};
        ASSERT_TRUE(GetIconInfo(icon, &info));
        BITMAP bitmap{};
        // The color bitmap's width must equal the size asked for at each of the three sizes.
        GetObjectA(info.hbmColor, sizeof(bitmap), &bitmap);
        EXPECT_EQ(bitmap.bmWidth, size);
        // GetIconInfo makes both bitmaps for the caller, so they are deleted along with the icon.
        DeleteObject(info.hbmColor);
        DeleteObject(info.hbmMask);
        DestroyIcon(icon);
    }
}

// The templates as built into the program, field by field.
TEST(DialogTemplates, AreLaidOutAsTheProgramsWindowsAre) {
    using dialog_template::NameOrNumber;
    struct ExpectedItem {
        std::int32_t id;
        NameOrNumber windowClass;
        NameOrNumber title;
        int x, y, cx, cy;
        std::uint32_t style;
    };
    struct Case {
        int id;
        std::uint32_t style;
        std::uint32_t exStyle;
        int cx, cy;
        const char* title;
        std::vector<ExpectedItem> items;
    };
    // In a dialog template, class ordinal 0x0080 is the predefined button class and 0x0082 the
    // static class.
    const NameOrNumber button{0x0080, {}};
    const NameOrNumber staticText{0x0082, {}};
    constexpr std::uint32_t child = WS_CHILD | WS_VISIBLE;
    // The icon item's title is the ordinal IDR_MAINFRAME, the icon the static control shows; the
    // progress bar is named by its class string instead of an ordinal.
    const Case cases[] = {
        {IDD_ZQ_UEFI_CAPSULE_DIALOG,
         DS_SETFONT | DS_MODALFRAME | WS_POPUP | WS_VISIBLE | WS_CAPTION,
         WS_EX_APPWINDOW,
         453,
         60,
         "Ombrix Firmware Loader",
         {{IDC_STATUS_TEXT, staticText, {}, 7, 7, 440, 15, child | WS_GROUP | SS_LEFT},
          {IDC_PROGRESS, {std::nullopt, "msctls_progress32"}, {}, 7, 24, 439, 12, child | WS_BORDER},
          {IDCANCEL, button, {std::nullopt, "Close"}, 394, 39, 50, 14, child | WS_TABSTOP | BS_PUSHBUTTON}}},
        {IDD_ABOUTBOX,
         DS_SETFONT | DS_MODALFRAME | WS_POPUP | WS_CAPTION | WS_SYSMENU,
         0,
         170,
         62,
         "About ZQ_UEFI_Capsule",
         {{-1, staticText, {IDR_MAINFRAME, {}}, 14, 14, 20, 20, child | SS_ICON},
          {-1, staticText, {std::nullopt, "ZQ_RArizur, Version 1.0.4"}, 42, 14, 114, 8, child | SS_NOPREFIX},
          {-1, staticText, {std::nullopt, "Firmware for touch controllers"}, 42, 26, 114, 8, child | WS_GROUP},
          {IDOK, button, {std::nullopt, "OK"}, 113, 41, 50, 14, child | WS_GROUP | WS_TABSTOP | BS_DEFPUSHBUTTON}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.id);
        const auto loaded = dialog_template::Load(GetModuleHandleA(nullptr), c.id);
        ASSERT_TRUE(loaded.has_value());
        const dialog_template::Template& t = *loaded;
        EXPECT_EQ(t.style, c.style);
        EXPECT_EQ(t.exStyle, c.exStyle);
        // Both dialogs sit at the template origin and use the 8-point MS Shell Dlg font that
        // DS_SETFONT brings.
        EXPECT_EQ(t.x, 0);
        EXPECT_EQ(t.y, 0);
        EXPECT_EQ(t.cx, c.cx);
        EXPECT_EQ(t.cy, c.cy);
        EXPECT_EQ(t.title, c.title);
        EXPECT_EQ(t.pointSize, 8);
        EXPECT_EQ(t.typeface, "MS Shell Dlg");
        // Items are compared in template order, so reordering controls fails the test as well.
        ASSERT_EQ(t.items.size(), c.items.size());
        for (std::size_t i = 0; i < c.items.size(); ++i) {
            const ExpectedItem& want = c.items[i];
            const dialog_template::Item& have = t.items[i];
            SCOPED_TRACE(i);
            EXPECT_EQ(have.id, want.id);
            EXPECT_EQ(have.windowClass, want.windowClass);
            EXPECT_EQ(have.title, want.title);
            EXPECT_EQ(have.x, want.x);
            EXPECT_EQ(have.y, want.y);
            EXPECT_EQ(have.cx, want.cx);
            EXPECT_EQ(have.cy, want.cy);
            EXPECT_EQ(have.style, want.style);
        }
    }
}

// The templates also make working windows: every control's class exists.
INT_PTR CALLBACK PlainProc(HWND, UINT message, WPARAM, LPARAM) { return message == WM_INITDIALOG; }

TEST(DialogTemplates, MakeWindowsWithTheirControlsInPlace) {
    // Each template with the controls to look up and the class name GetClassNameA must report for
    // each.
    const std::pair<int, std::vector<std::pair<int, const char*>>> cases[] = {
        {IDD_ZQ_UEFI_CAPSULE_DIALOG,
         {{IDC_STATUS_TEXT, "Static"}, {IDC_PROGRESS, "msctls_progress32"}, {IDCANCEL, "Button"}}},
        {IDD_ABOUTBOX, {{IDOK, "Button"}}},
    };
    for (const auto& [templateId, controls] : cases) {
        SCOPED_TRACE(templateId);
        // Created modeless with no owner; the dialog procedure only answers WM_INITDIALOG.
        HWND dialog =
            CreateDialogParamA(GetModuleHandleA(nullptr), MAKEINTRESOURCEA(templateId), nullptr, PlainProc, 0);
        ASSERT_NE(dialog, nullptr);
        const auto loaded = dialog_template::Load(GetModuleHandleA(nullptr), templateId);
        ASSERT_TRUE(loaded.has_value());
        for (const auto& [id, className] : controls) {
            SCOPED_TRACE(id);
            HWND control = GetDlgItem(dialog, id);
            ASSERT_NE(control, nullptr);
            std::array<char, 64> name{};
            GetClassNameA(control, name.data(), static_cast<int>(name.size()));
            EXPECT_STREQ(name.data(), className);
            // Where the template put it, in the dialog's units.
            for (const dialog_template::Item& item : loaded->items) {
                if (item.id != id) continue;
                // The fields hold x, y, cx and cy; MapDialogRect turns each from dialog units to
                // pixels, so right and bottom become width and height.
                RECT origin{item.x, item.y, item.cx, item.cy};
                MapDialogRect(dialog, &origin);
                RECT actual{};
                GetWindowRect(control, &actual);
                // Converts the screen rectangle into the dialog's client coordinates, treating the
                // RECT as two POINTs.
                MapWindowPoints(nullptr, dialog, reinterpret_cast<POINT*>(&actual), 2);
                EXPECT_EQ(actual.left, origin.left);
                EXPECT_EQ(actual.top, origin.top);
                // Width and height are compared with the converted cx and cy.
                EXPECT_EQ(actual.right - actual.left, origin.right);
                EXPECT_EQ(actual.bottom - actual.top, origin.bottom);
            }
        }
        DestroyWindow(dialog);
    }
}

}  // namespace
