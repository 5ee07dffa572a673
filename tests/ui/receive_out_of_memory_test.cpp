// Memory running out while bytes are received: the real main window in a child process under an
// address-space limit (tests/tools/receive_out_of_memory.cpp).
#include <gtest/gtest.h>
#include <QProcess>
#include <QString>
#include <QStringList>

namespace {

#if defined(__SANITIZE_ADDRESS__)
constexpr bool kAddressSanitizer = true;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
constexpr bool kAddressSanitizer = true;
#else
constexpr bool kAddressSanitizer = false;
#endif
#else
constexpr bool kAddressSanitizer = false;
#endif

TEST(ReceiveOutOfMemoryTest, OneErrorBoxKeepsWhatIsShownAndThePortStaysUsable) {
  if (kAddressSanitizer)
    GTEST_SKIP() << "the sanitizer's shadow memory needs more address space than the limit";
  QProcess child;
  child.setProcessChannelMode(QProcess::SeparateChannels);
  // 48 MB above what the child has mapped, and a stream of 200 MB
  child.start(QStringLiteral(RECEIVE_OUT_OF_MEMORY), {QStringLiteral("48"), QStringLiteral("200")});
  ASSERT_TRUE(child.waitForFinished(180000));
  const QString output = QString::fromUtf8(child.readAllStandardOutput());
  ASSERT_EQ(child.exitStatus(), QProcess::NormalExit) << output.toStdString();
  ASSERT_EQ(child.exitCode(), 0) << output.toStdString();
  const QStringList lines = output.split(QLatin1Char('\n'), Qt::SkipEmptyParts);
  const auto value = [&](const QString& name) {
    for (const QString& line : lines)
      if (line.startsWith(name + QLatin1Char(' '))) return line.mid(name.size() + 1);
    return QString();
  };
  EXPECT_EQ(value("boxes"), "1");
  EXPECT_TRUE(value("box").startsWith("Out of memory: the receive window keeps the "))
      << value("box").toStdString();
  EXPECT_TRUE(
      value("box").endsWith(" MB it shows and takes no more bytes until Clear READ Buffer."));
  EXPECT_GT(value("kept_MB").toInt(), 8);  // most of what fitted
  EXPECT_LT(value("kept_MB").toInt(), 200);
  EXPECT_EQ(value("kept_intact"), "yes");
  EXPECT_EQ(value("state"), "CONNECTED");
  EXPECT_EQ(value("after_clear"), "after");
}

}  // namespace
