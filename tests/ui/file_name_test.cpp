// File and device names that are no UTF-8 go from the command line to the OS byte for byte.
#include <gtest/gtest.h>

#include <string>

#include "app/command_line.h"
#include "platform/ui/qt_text.h"

namespace {

struct NameCase {
  const char* name;
  std::string bytes;
  bool utf8;  // then decoded exactly as Qt decodes it
};

class FileNames : public ::testing::TestWithParam<NameCase> {};

TEST_P(FileNames, ComeBackByteForByte) {
  const NameCase& c = GetParam();
  const QString decoded = DecodeFileName(c.bytes);
  EXPECT_EQ(EncodeFileName(decoded), c.bytes);
  if (c.utf8) {
    EXPECT_EQ(decoded, QString::fromUtf8(c.bytes.data(), static_cast<qsizetype>(c.bytes.size())));
  }
}

INSTANTIATE_TEST_SUITE_P(
    Bytes, FileNames,
    ::testing::Values(NameCase{"Ascii", "/dev/ttyFAKE0", true},
                      NameCase{"Utf8", "/tmp/\xC3\xA9t\xC3\xA9.cst", true},
                      // its second half is U+DC80, which must not be taken for the byte 0x80
                      NameCase{"BeyondTheBasicPlane", "/tmp/\xF0\x90\x82\x80", true},
                      NameCase{"Latin1", "/tmp/t\xE9t\xE9", false},
                      NameCase{"LoneBytes", "/dev/x\xFF\xFE\x80", false},
                      NameCase{"CutSequence", "/tmp/\xC3", false},
                      NameCase{"Overlong", "/tmp/\xC0\xAF", false},
                      NameCase{"EncodedSurrogate", "/tmp/\xED\xA0\x80", false},
                      NameCase{"BeyondUnicode", "/tmp/\xF4\x90\x80\x80", false}),
    [](const auto& row) { return std::string(row.param.name); });

TEST(FileNames, CommandLineKeepsTheBytesOfADevicePath) {
  const std::string device = "/dev/serial/by-id/usb-\xFF\xFE-port0";
  const std::string log = "/tmp/r\xE9\x63u.log";
  const StartRequest request =
      ParseCommandLine({"serivox", "--log", DecodeFileName(log), DecodeFileName(device)});
  ASSERT_EQ(request.action, StartRequest::Action::OpenWindow) << request.text.toStdString();
  EXPECT_EQ(EncodeFileName(request.device), device);
  EXPECT_EQ(EncodeFileName(request.logFile), log);
}

}  // namespace
