// The environment as UTF-8 text, whatever the ANSI code page holds.
#include "win32/ProcessEnvironment.h"
#include "win32/WindowsApi.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

namespace {

constexpr const wchar_t* Variable = L"ZQ_TEST_ENVIRONMENT_VALUE";

class EnvironmentVariable : public testing::Test {
protected:
    void TearDown() override { _wputenv_s(Variable, L""); }  // an empty value unsets it
};

TEST_F(EnvironmentVariable, IsReadAsUtf8AndStaysReadableAfterItChanges) {
    EXPECT_EQ(Utf8EnvironmentValue("ZQ_TEST_ENVIRONMENT_VALUE"), nullptr);

    ASSERT_EQ(_wputenv_s(Variable, L"C:\\Users\\\u0141ukasz \u0416\u043e\u0440\u0430 \u00e9\u20ac"), 0);
    const std::string utf8 = "C:\\Users\\\xC5\x81ukasz \xD0\x96\xD0\xBE\xD1\x80\xD0\xB0 \xC3\xA9\xE2\x82\xAC";
    const char* first = Utf8EnvironmentValue("ZQ_TEST_ENVIRONMENT_VALUE");
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(std::string(first), utf8);

    ASSERT_EQ(_wputenv_s(Variable, L"plain"), 0);
    EXPECT_EQ(std::string(Utf8EnvironmentValue("ZQ_TEST_ENVIRONMENT_VALUE")), "plain");
    // What was handed out before is still the old text.
    EXPECT_EQ(std::string(first), utf8);
}

}  // namespace
