// Memory running out while bytes are received: the real main window in a child process under an
// address-space limit (tests/tools/receive_out_of_memory.cpp), fed lines until its receive window
// is full and 32 MB beyond (not the whole gigabyte: what comes later is dropped as those 32 MB
// are), in both formats.
#include <gtest/gtest.h>
#include <QByteArray>
#include <QProcess>
#include <QString>
#include <QStringList>
#include <cstdint>
#include <string>

#include "core/byte_format.h"

namespace {

#if defined(__SANITIZE_ADDRESS__)
// Runs a helper program once per table row and judges it by its exit code and the "name value"
// lines it prints. The row's limit, format and mode go to the child as arguments, and the same
// format and mode are used here to work out the bytes expected after the buffer is cleared. Under
// AddressSanitizer the test is skipped, which this flag decides at compile time.
constexpr bool kAddressSanitizer = true;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
// The inner condition stands apart because a compiler without __has_feature could not parse the
// call, even after a failed defined() check.
constexpr bool kAddressSanitizer = true;
#else
constexpr bool kAddressSanitizer = false;
#endif
#else
constexpr bool kAddressSanitizer = false;
#endif

struct LimitCase {
  const char* name;
  const char* limitMb;
  const char* format;
  const char* mode;
};

// GoogleTest finds this by argument-dependent lookup and prints the row's name instead of the raw
// bytes of its pointers.
void PrintTo(const LimitCase& c, std::ostream* out) { *out << c.name; }

class ReceiveOutOfMemoryTest : public ::testing::TestWithParam<LimitCase> {};

TEST_P(ReceiveOutOfMemoryTest, OneBoxKeepsWhatIsShownThePortStaysUsableAndExitEndsCleanly) {
  if (kAddressSanitizer)
    GTEST_SKIP() << "the sanitizer's shadow memory needs more address space than the limit";
  const LimitCase& c = GetParam();
  QProcess child;
  child.setProcessChannelMode(QProcess::SeparateChannels);
  child.start(QStringLiteral(RECEIVE_OUT_OF_MEMORY),
              {"--as", c.limitMb, "--format", c.format, "--mode", c.mode});
  // Five minutes, as filling the window takes far longer than Qt's default wait of 30 seconds may
  // allow.
  ASSERT_TRUE(child.waitForFinished(300000));
  const QString output = QString::fromUtf8(child.readAllStandardOutput());
  // The exit code means something only after a normal exit, so this comes first.
  ASSERT_EQ(child.exitStatus(), QProcess::NormalExit) << output.toStdString();
  ASSERT_EQ(child.exitCode(), 0) << output.toStdString();
  const QStringList lines = output.split(QLatin1Char('\n'), Qt::SkipEmptyParts);
  // The space after the name keeps "box" from matching the "boxes" line. A missing name gives an
  // empty string, which toInt() turns into 0.
  const auto value = [&](const QString& name) {
    for (const QString& line : lines)
      if (line.startsWith(name + QLatin1Char(' '))) return line.mid(name.size() + 1);
    return QString();
  };
  SCOPED_TRACE(output.toStdString());
  EXPECT_EQ(value("boxes"), "1");
  EXPECT_TRUE(value("box").startsWith("Out of memory: the receive window keeps the "));
  EXPECT_TRUE(
      value("box").endsWith(" MB it shows and takes no more bytes until Clear READ Buffer."));
  EXPECT_EQ(value("answered"), "yes");
  EXPECT_GT(value("kept_MB").toInt(), 8);  // most of what the budget allows
  // Whole-number arithmetic with 2 MB of slack: a budget of 100 needs at least 88 kept.
  EXPECT_GE(value("kept_MB").toInt() + 2, value("budget_MB").toInt() * 9 / 10);
  EXPECT_LT(value("kept_MB").toInt(), value("sent_MB").toInt());
  EXPECT_EQ(value("kept_intact"), "yes");
  EXPECT_EQ(value("state"), "CONNECTED");
  // what comes after Clear READ Buffer shows alone, in the row's format and mode
  std::string after;
  // Inversion comes before formatting, so in "num" format the digits shown are those of the
  // inverted byte.
  for (const char ch : std::string("after")) {
    auto byte = static_cast<std::uint8_t>(ch);
    if (c.mode == std::string("inverz")) byte = InvertByte(byte);
    AppendReceivedByte(after, byte,
                       c.format == std::string("num") ? DisplayFormat::Num : DisplayFormat::Char);
  }
  // Hex keeps control and non-ASCII bytes intact on their way through the child's text output.
  EXPECT_EQ(value("after_clear_hex"), QByteArray::fromStdString(after).toHex());
}

INSTANTIATE_TEST_SUITE_P(Table, ReceiveOutOfMemoryTest,
                         ::testing::Values(LimitCase{"As400Char", "400", "char", "normal"},
                                           LimitCase{"As400NumInverz", "400", "num", "inverz"},
                                           LimitCase{"As600Num", "600", "num", "normal"},
                                           LimitCase{"As600CharInverz", "600", "char", "inverz"},
                                           LimitCase{"As800Char", "800", "char", "normal"},
                                           LimitCase{"As800Num", "800", "num", "normal"},
                                           LimitCase{"As1000Char", "1000", "char", "normal"},
                                           LimitCase{"As1000Num", "1000", "num", "normal"}),
                         [](const ::testing::TestParamInfo<LimitCase>& row) {
                           return std::string(row.param.name);
                         });

}  // namespace
