/*
 * Runs the text recognizer on pictures the tests draw themselves and checks the text, the email
 * boxes and the errors it gives back. The fixture tests go through the container and settings to a
 * real recognition, by way of a completion, a direct result or a file URL, which must agree with
 * each other. The address search and the downscaling are static functions and are tested without a
 * recognizer. The last part builds files that would be costly or impossible to read, and expects
 * them to be refused before any decoding.
 */
#include "library/text_recognizer.h"

#include "core/service_keys.h"
#include "core/settings.h"
#include "library/ocr_test_images.h"
#include "platform/container/container.h"
#include "platform/defaults/user_defaults.h"
#include "platform/dispatch/dispatch_queue.h"
#include "platform/ocr/ocr_engine.h"

#include <QBuffer>
#include <QFile>
#include <QFileInfo>
#include <QImageReader>
#include <QUrl>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <memory>

namespace kelvo {
namespace {

// The members are declared in the order they depend on each other. Destruction runs backwards, so
// the recognizer goes first, and the container and the folder outlast what was built on them.
class TextRecognizerTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(dir_.isValid());
    defaults_ = std::make_unique<UserDefaults>(dir_.filePath(QStringLiteral("defaults.json")));
    settings_ = std::make_shared<Settings>(QStringLiteral("links.test"), *defaults_, container_);
    // The settings have to be registered before the recognizer is made, as it receives nothing but
    // the container.
    container_.registerFactory<SettingsService>(service_keys::settingsService, [this] { return settings_; });
    recognizer_ = std::make_unique<TextRecognizer>(container_);
  }

  // Returns the recognized text, or records a failure and returns an empty string. The completion
  // writes to a local variable by reference, which is sound only because it runs before
  // recognizeText() returns; the first check holds it to that.
  QString recognized(const QImage& image) {
    std::optional<TextResult> result;
    recognizer_->recognizeText(image, [&](TextResult r) { result = std::move(r); });
    EXPECT_TRUE(result.has_value()) << "the completion runs before the call returns";
    if (!result || !result->ok()) {
      // ADD_FAILURE() and a plain return, since the ASSERT macros can't be used in a function that
      // returns a value.
      ADD_FAILURE() << (result ? result->error().localizedDescription().toStdString() : "no result");
      return {};
    }
    return result->value();
  }

  QTemporaryDir dir_;
  Container container_;
  std::unique_ptr<UserDefaults> defaults_;
  std::shared_ptr<Settings> settings_;
  std::unique_ptr<TextRecognizer> recognizer_;
};

TEST_F(TextRecognizerTest, RecognisesRenderedLinesEachEndingInALineFeed) {
  const auto rendered = test::renderTextImage({QStringLiteral("Quarterly revenue report"), QStringLiteral("mail jane.doe@example.com today")});
  const QString text = recognized(rendered.image);
  EXPECT_TRUE(text.contains(QStringLiteral("Quarterly revenue report"))) << text.toStdString();
  EXPECT_TRUE(text.contains(QStringLiteral("jane.doe@example.com"))) << text.toStdString();
  EXPECT_TRUE(text.endsWith(QLatin1Char('\n')));
  // Two lines drawn, two line feeds: the last line ends in one as well, and none is added between
  // or after them.
  EXPECT_EQ(text.count(QLatin1Char('\n')), 2) << text.toStdString();

  // The other shapes of the call give the same text.
  const TextResult direct = recognizer_->recognizeTextAsync(rendered.image);
  ASSERT_TRUE(direct.ok());
  EXPECT_EQ(direct.value(), text);
  const QString path = dir_.filePath(QStringLiteral("shot.png"));
  ASSERT_TRUE(rendered.image.save(path));
  const TextResult fromFile = recognizer_->recognizeTextInFile(QUrl::fromLocalFile(path));
  ASSERT_TRUE(fromFile.ok());
  EXPECT_EQ(fromFile.value(), text);
}

// A worker whose engines load on a queue of their own decodes its picture
// there as well: with that queue ended, the file is not read at all.
TEST_F(TextRecognizerTest, AFileIsDecodedOnTheQueueTheEnginesLoadOn) {
  const auto rendered = test::renderTextImage({QStringLiteral("Quarterly revenue report")});
  const QString path = dir_.filePath(QStringLiteral("shot.png"));
  ASSERT_TRUE(rendered.image.save(path));
  DispatchQueue loads(QStringLiteral("com.kelvo.test.loads"));
  DispatchQueue worker(QStringLiteral("com.kelvo.test.worker"));
  // Reads the file on the worker queue, with a scope that names `loads` as the queue for engine
  // loading. The scope ends with the block, so the recognition has to happen inside it. sync()
  // waits for the block, which makes it possible to return the local result.
  const auto recogniseThere = [&] {
    std::optional<TextResult> result;
    worker.sync([&] {
      OcrEngineLoadScope scope(loads);
      result = recognizer_->recognizeTextInFile(QUrl::fromLocalFile(path));
    });
    return result;
  };

  // The run with a live queue comes first: it shows that the file and the setup work, so that the
  // later failure can be put down to the cancelled queue.
  const std::optional<TextResult> read = recogniseThere();
  ASSERT_TRUE(read && read->ok()) << (read ? read->error().localizedDescription().toStdString() : "no result");
  EXPECT_TRUE(read->value().contains(QStringLiteral("Quarterly revenue report"))) << read->value().toStdString();

  loads.cancel();
  const std::optional<TextResult> dropped = recogniseThere();
  // Even with its queue ended the call must return a result, an error, and not hang.
  ASSERT_TRUE(dropped);
  // The message is evaluated only when the check fails, that is when the result is ok and has a
  // value to show.
  EXPECT_FALSE(dropped->ok()) << "the picture was decoded beside the ended queue: " << dropped->value().toStdString();
}

TEST_F(TextRecognizerTest, BlankImagesGiveEmptyTextNotAnError) {
  // Dark and light backgrounds both count as blank; finding no text is a success with an empty
  // string, without a line feed.
  for (const QColor colour : {QColor(Qt::white), QColor(Qt::black)}) {
    QImage blank(800, 300, QImage::Format_RGB32);
    blank.fill(colour);
    EXPECT_EQ(recognized(blank), QString());
  }
  QImage transparent(200, 100, QImage::Format_ARGB32_Premultiplied);
  transparent.fill(Qt::transparent);
  EXPECT_EQ(recognized(transparent), QString());
}

TEST_F(TextRecognizerTest, FileThatIsNotAnImageIsReportedByName) {
  const QString path = dir_.filePath(QStringLiteral("notes.png"));
  QFile file(path);
  ASSERT_TRUE(file.open(QIODevice::WriteOnly));
  // The name says PNG and the content doesn't, so it is the content that has to decide.
  file.write("just some words, no picture");
  file.close();
  const QUrl url = QUrl::fromLocalFile(path);
  // A missing file gives the same kind of error as one that holds no picture.
  for (const QUrl& candidate : {url, QUrl::fromLocalFile(dir_.filePath(QStringLiteral("missing.png")))}) {
    const TextResult result = recognizer_->recognizeTextInFile(candidate);
    ASSERT_FALSE(result.ok());
    EXPECT_EQ(result.error().kind(), TextRecognizerError::Kind::fileIsntImage);
    // The message carries the whole URL, scheme and folders included, not just the file name.
    EXPECT_EQ(result.error().localizedDescription(), QStringLiteral("File of %1 isn't image").arg(candidate.toString()));
  }
}

TEST_F(TextRecognizerTest, EmailBoxesCoverTheAddressesInLineOrder) {
  // The size is fixed here because the normalized boxes are scaled back to pixels with it further
  // down.
  const QSize size(1400, 400);
  const auto rendered = test::renderTextImage(
      {QStringLiteral("Invoice for the team"), QStringLiteral("ann@corp.io and bob.smith@mail.example.org")}, size);
  std::optional<EmailsResult> result;
  recognizer_->recognizeEmails(rendered.image, [&](EmailsResult r) { result = std::move(r); });
  ASSERT_TRUE(result && result->ok());
  const QList<RecognizedEmail>& emails = result->value();
  ASSERT_EQ(emails.size(), 2);
  EXPECT_EQ(emails[0].email, QStringLiteral("ann@corp.io"));
  EXPECT_EQ(emails[1].email, QStringLiteral("bob.smith@mail.example.org"));

  // Back to pixels (top-left origin) to compare with where the line was drawn.
  const QRect line = rendered.lineRects[1];
  // The boxes are fractions of the image with the origin at the bottom left, so y has to be
  // flipped. With a height of 400, a box at y 0.25 and 0.1 high has its top at (1 - 0.25 - 0.1) *
  // 400 = 260 and its bottom at 300.
  const auto toPixels = [&](const QRectF& r) {
    return QRectF(r.x() * size.width(), (1.0 - r.y() - r.height()) * size.height(), r.width() * size.width(),
                  r.height() * size.height());
  };
  const QRectF first = toPixels(emails[0].normalizedRect);
  const QRectF second = toPixels(emails[1].normalizedRect);
  // Both boxes must keep to the drawn line within 4 pixels, and a height above 20 rules out a
  // degenerate box.
  for (const QRectF& box : {first, second}) {
    EXPECT_GE(box.top(), line.top() - 4);
    EXPECT_LE(box.bottom(), line.bottom() + 4);
    EXPECT_GT(box.height(), 20);
  }
  // The line begins with the first address and ends with the second, so the outer edges of the two
  // boxes can be compared with those of the line.
  EXPECT_NEAR(first.left(), line.left(), 8);
  EXPECT_LT(first.right(), second.left()) << "each address has its own box";
  EXPECT_NEAR(second.right(), line.right(), 8) << "the box reaches the end of the address";
  // The address text is much wider than "and": the box spans the whole of it.
  EXPECT_GT(second.width(), first.width() * 1.8);
}

TEST(TextRecognizerEmailsTest, FindsAddressesCaseInsensitivelyWithLongDomains) {
  struct Case {
    QString text;
    QStringList emails;
  };
  // A comma parts two addresses while a plus sign belongs to one, and a space before the @ leaves
  // none. The matches keep the spelling and the order of the text.
  const Case cases[] = {
      {QStringLiteral("write to a.b.c@Example.COM now"), {QStringLiteral("a.b.c@Example.COM")}},
      {QStringLiteral("x@host.photography"), {QStringLiteral("x@host.photography")}},
      {QStringLiteral("one@a.io,two+tag@b.co.uk"), {QStringLiteral("one@a.io"), QStringLiteral("two+tag@b.co.uk")}},
      {QStringLiteral("no address @ here.x"), {}},
      // The top-level domain takes two letters at least.
      {QStringLiteral("a@b.c"), {}},
      {QStringLiteral("a@b.cd"), {QStringLiteral("a@b.cd")}},
      {QStringLiteral("héllo wörld@ünï.de"), {}},
  };
  for (const Case& c : cases) {
    const QList<EmailMatch> matches = TextRecognizer::findEmails(c.text);
    QStringList found;
    for (const EmailMatch& match : matches) {
      found.append(match.email);
      // Position and length refer to the text as given. In the first case the address starts at 9
      // and is 17 long, and cutting that range out must give back the address itself.
      EXPECT_EQ(c.text.mid(match.position, match.length), match.email);
    }
    EXPECT_EQ(found, c.emails) << c.text.toStdString();
  }
}

TEST(TextRecognizerDownscaleTest, LongerSideIsCappedAt16384) {
  struct Case {
    QSize in;
    QSize out;
  };
  // The shorter side shrinks by the same factor and loses its fraction: 10000 * 16384 / 20000 is
  // 8192, while 3 * 16384 / 16385 is just under 3 and becomes 2. It never falls below 1: for 1 x
  // 40000 the width would come to 0.41, but stays 1. A longer side of exactly 16384 is left as it
  // is.
  const Case cases[] = {{{20000, 10000}, {16384, 8192}}, {{16384, 100}, {16384, 100}}, {{1, 40000}, {1, 16384}},
                        {{16385, 3}, {16384, 2}},       {{100, 50}, {100, 50}}};
  for (const Case& c : cases) EXPECT_EQ(TextRecognizer::downscaledSize(c.in), c.out) << c.in.width() << "x" << c.in.height();

  QImage tall(1, 40000, QImage::Format_Grayscale8);
  tall.fill(Qt::white);
  EXPECT_EQ(TextRecognizer::downscaledImage(tall).size(), QSize(1, 16384));
  QImage wide(16384, 100, QImage::Format_Grayscale8);
  wide.fill(Qt::white);
  const QImage same = TextRecognizer::downscaledImage(wide);
  // Equal addresses mean that the two images share one pixel buffer, so nothing was copied or
  // scaled. constBits() is needed for this, as bits() would detach the image and change the
  // address.
  EXPECT_EQ(same.constBits(), wide.constBits()) << "an image within the limit is used unchanged";
}

// The CRC-32 that PNG chunks carry, computed bit by bit: it starts with all ones and is inverted
// at the end.
quint32 crc32Of(const QByteArray& bytes) {
  quint32 crc = 0xffffffffu;
  for (const char byte : bytes) {
    // The cast keeps a byte above 127 from being sign-extended where char is signed, which would
    // disturb the upper bits of the sum.
    crc ^= static_cast<quint8>(byte);
    // 0u - (crc & 1u) is either zero or all ones, so the polynomial is mixed in only when the bit
    // shifted out was set.
    for (int bit = 0; bit < 8; ++bit) crc = (crc >> 1) ^ (0xedb88320u & (0u - (crc & 1u)));
  }
  return ~crc;
}

// A small PNG whose header claims `size`: a few hundred bytes on disk.
QByteArray pngClaiming(const QSize& size) {
  // The pixel data stays that of an 8 x 8 image; only the header is altered afterwards.
  QImage image(8, 8, QImage::Format_Mono);
  image.fill(0);
  QByteArray png;
  QBuffer buffer(&png);
  buffer.open(QIODevice::WriteOnly);
  EXPECT_TRUE(image.save(&buffer, "PNG"));
  // Signature (8), IHDR length (4), "IHDR" (4), width, height, ... CRC.
  auto put32 = [&png](int at, quint32 value) {
    // PNG stores numbers with the highest byte first: 60000 is 0xEA60 and is written as 00 00 EA
    // 60.
    for (int i = 0; i < 4; ++i) png[at + i] = char((value >> (24 - 8 * i)) & 0xff);
  };
  put32(16, quint32(size.width()));
  put32(20, quint32(size.height()));
  // Must come after both sizes, since the sum covers them: 17 bytes from offset 12, the chunk type
  // (4) and its data (13). With the old sum the reader would reject the header as damaged, and the
  // size limit would not be reached.
  put32(29, crc32Of(png.mid(12, 17)));
  return png;
}

TEST_F(TextRecognizerTest, AHugeClaimedSizeIsRefusedBeforeDecodingAndLargeImagesComeScaled) {
  QTemporaryDir folder;
  const QString huge = folder.filePath(QStringLiteral("huge.png"));
  {
    // The inner block closes the file, so its bytes are on disk before the size and header are
    // read below.
    QFile file(huge);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(pngClaiming(QSize(60000, 60000)));
  }
  // Shows that the huge size is a mere claim; decoding it would need 3.6 billion pixels.
  ASSERT_LT(QFileInfo(huge).size(), 4096);
  ASSERT_EQ(QImageReader(huge).size(), QSize(60000, 60000)) << "the header is read as written";
  QString error;
  EXPECT_TRUE(TextRecognizer::readImage(huge, &error).isNull());
  EXPECT_EQ(error, QStringLiteral("The image is too large to read (60000 x 60000 pixels)"));

  QImage wide(20000, 50, QImage::Format_Grayscale8);
  wide.fill(Qt::white);
  const QString wideFile = folder.filePath(QStringLiteral("wide.png"));
  ASSERT_TRUE(wide.save(wideFile));
  // An image that is only too long is scaled and not refused: 50 * 16384 / 20000 is 40.96, cut to
  // 40.
  EXPECT_EQ(TextRecognizer::readImage(wideFile, &error).size(), QSize(16384, 40));

  // Through the recognizer the refusal becomes the same error kind as for a file that is no
  // picture.
  const TextResult result = recognizer_->recognizeTextInFile(QUrl::fromLocalFile(huge));
  ASSERT_FALSE(result.ok());
  EXPECT_EQ(result.error().kind(), TextRecognizerError::Kind::fileIsntImage);

  // A FIFO named like a screenshot, with no writer: refused at once, where
  // opening it to read would wait for good.
  const QString fifo = folder.filePath(QStringLiteral("x.png"));
  ASSERT_EQ(::mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);
  EXPECT_TRUE(TextRecognizer::readImage(fifo, &error).isNull());
  EXPECT_EQ(error, QStringLiteral("not a regular file"));
  const TextResult fromFifo = recognizer_->recognizeTextInFile(QUrl::fromLocalFile(fifo));
  ASSERT_FALSE(fromFifo.ok());
  EXPECT_EQ(fromFifo.error().kind(), TextRecognizerError::Kind::fileIsntImage);
}

}  // namespace
}  // namespace kelvo
