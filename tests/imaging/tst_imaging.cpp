// The imaging layer: picture files read into words (formats, failures and their texts), PNG
// files written word for word, the straight-alpha blend with clipping, and a background
// picture stretched over a frame.

#include <QBuffer>
#include <QFile>
#include <QImageWriter>
#include <QTest>

#include <unistd.h>

#include <vector>

#include "imaging/blend.h"
#include "imaging/picture_file.h"
#include "imaging/png_file.h"
#include "support/spu_builder.h"

using namespace tivrano;
using tivrano::testing::TempDir;

namespace {

// Words run row by row, so index y * w + x holds the pixel that Row(y)[x] reads. The vector
// replaces the one sized by the constructor and its length goes unchecked here, so callers must
// pass exactly w * h words, as the eight of kTricky do for 4 x 2.
ArgbImage Image(const std::vector<ArgbWord>& words, int w, int h) {
  ArgbImage image(w, h);
  image.words = words;
  return image;
}

// Some words that premultiplication would not keep: low alpha with strong colour, colour
// under alpha 0.
const std::vector<ArgbWord> kTricky = {0x00000000, 0x00FF8040, 0x11FF0103, 0x88030201,
                                       0xFFFFFFFF, 0x01FEFEFE, 0x7F808080, 0xFF000000};

// Padded to eight digits so that a zero alpha still shows in a failure message: 0x00FF8040 gives
// "00ff8040".
QString Hex(ArgbWord w) { return QString("%1").arg(w, 8, 16, QChar('0')); }

}  // namespace

// Qt Test runs every private slot as a test, except that a slot ending in _data runs first and
// fills the table for its namesake, which then runs once per row. Slots that touch the disk make
// their own TempDir, so none depends on files left by another and they can be run singly.
class tst_Imaging : public QObject {
  Q_OBJECT
 private slots:
  void errorText_data();
  void errorText();
  void readPictureFile_data();
  void readPictureFile();
  void readFailures_data();
  void readFailures();
  void pngKeepsWords();
  void pngFailures();
  void blendWords_data();
  void blendWords();
  void blendClipsAtTheEdges();
  void blendPictureIndices();
  void backgroundStretched();
  void backgroundOfTheFrameSize();
};

// Messages quote these words: the texts stay whatever reads the pictures.
void tst_Imaging::errorText_data() {
  // The enum travels through the table as an int, and errorText casts it back.
  QTest::addColumn<int>("error");
  QTest::addColumn<QString>("text");
  QTest::newRow("none") << int(PictureFileError::None) << "";
  QTest::newRow("damaged") << int(PictureFileError::Damaged) << "Generic Error";
  QTest::newRow("out of memory") << int(PictureFileError::OutOfMemory) << "Out Of Memory";
  QTest::newRow("unreadable") << int(PictureFileError::Unreadable) << "Win32 Error";
  QTest::newRow("file") << int(PictureFileError::NotFound) << "File Not Found";
  QTest::newRow("access") << int(PictureFileError::AccessDenied) << "Access Denied";
  QTest::newRow("format") << int(PictureFileError::NotAPicture) << "Unknown Image Format";
}

void tst_Imaging::errorText() {
  QFETCH(int, error);
  QFETCH(QString, text);
  QCOMPARE(QString::fromStdString(PictureFileErrorText(static_cast<PictureFileError>(error))),
           text);
}

void tst_Imaging::readPictureFile_data() {
  QTest::addColumn<QByteArray>("format");
  QTest::newRow("BMP") << QByteArray("bmp");
  QTest::newRow("JPEG") << QByteArray("jpeg");
  QTest::newRow("PNG") << QByteArray("png");
  QTest::newRow("GIF") << QByteArray("gif");
}

void tst_Imaging::readPictureFile() {
  QFETCH(QByteArray, format);
  TempDir dir;
  const std::string path = dir.File("pic." + format.toStdString());
  if (format == "gif") {
    // Qt writes no GIF: a 5 x 3 red GIF87a (2-entry colour table), as ImageMagick made it.
    const std::vector<uint8_t> gif = {0x47, 0x49, 0x46, 0x38, 0x37, 0x61, 0x05, 0x00, 0x03,
                                      0x00, 0xf0, 0x00, 0x00, 0xff, 0x00, 0x00, 0x00, 0x00,
                                      0x00, 0x2c, 0x00, 0x00, 0x00, 0x00, 0x05, 0x00, 0x03,
                                      0x00, 0x00, 0x02, 0x03, 0x84, 0x8f, 0x59, 0x00, 0x3b};
    dir.Write("pic.gif", gif);
  } else {
    // A format without alpha, so the pixels read back must be fully opaque.
    QImage img(5, 3, QImage::Format_RGB32);
    img.fill(Qt::red);
    QImageWriter w(QString::fromStdString(path), format);
    // Skips only the current row, so a missing image plugin does not stop the other formats.
    if (!w.canWrite()) QSKIP("Qt has no writer for this format here");
    QVERIFY(w.write(img));
  }
  ArgbImage image;
  QCOMPARE(ReadPictureFile(path, image), PictureFileError::None);
  QCOMPARE(image.width, 5);
  QCOMPARE(image.height, 3);
  // JPEG is lossy, so the red is checked by range: alpha exactly FF, red above F0, and green and
  // blue taken together as one 16-bit number below 1010. 0xFFFE0000 passes.
  const ArgbWord p = image.words.at(0);
  QVERIFY2((p >> 24) == 0xFF && ((p >> 16) & 0xFF) > 0xF0 && (p & 0xFFFF) < 0x1010,
           qPrintable(Hex(p)));
}

void tst_Imaging::readFailures_data() {
  QTest::addColumn<QByteArray>("content");
  QTest::addColumn<bool>("file");  // false: no such file
  QTest::addColumn<int>("error");
  QByteArray png;
  {
    // The buffer writes into png, and the block ends it before the rows below take their bytes
    // from there.
    QBuffer buf(&png);
    buf.open(QIODevice::WriteOnly);
    QImage img(64, 64, QImage::Format_ARGB32);
    img.fill(Qt::blue);
    img.save(&buf, "PNG");
  }
  QTest::newRow("missing") << QByteArray() << false << int(PictureFileError::NotFound);
  QTest::newRow("text file") << QByteArray("not a picture at all\n") << true
                             << int(PictureFileError::NotAPicture);
  // Same empty content as the missing row; only the file flag tells an existing empty file from an
  // absent one.
  QTest::newRow("empty file") << QByteArray() << true << int(PictureFileError::NotAPicture);
  // Eight bytes are the whole PNG signature, enough to recognise the format with nothing behind it
  // to decode, hence Damaged and not NotAPicture.
  QTest::newRow("PNG signature only") << png.left(8) << true << int(PictureFileError::Damaged);
}

void tst_Imaging::readFailures() {
  QFETCH(QByteArray, content);
  QFETCH(bool, file);
  QFETCH(int, error);
  TempDir dir;
  const std::string path =
      file ? dir.Write("bad.png", std::vector<uint8_t>(content.begin(), content.end()))
           : dir.File("missing.png");
  // Filled with a known word beforehand, so a failed read that resized or cleared the caller's
  // image would show.
  ArgbImage image(2, 1, 0xFF123456u);
  QCOMPARE(ReadPictureFile(path, image), static_cast<PictureFileError>(error));
  QCOMPARE(image.words, std::vector<ArgbWord>(2, 0xFF123456u));  // left as it was

  // A folder is not a file that can be opened.
  QCOMPARE(ReadPictureFile(dir.path(), image), PictureFileError::AccessDenied);
}

void tst_Imaging::pngKeepsWords() {
  TempDir dir;
  const std::string path = dir.File("words.png");
  QVERIFY(WritePngFile(path, Image(kTricky, 4, 2)));

  ArgbImage back;
  QCOMPARE(ReadPictureFile(path, back), PictureFileError::None);
  QCOMPARE(back.words, kTricky);
  // Read a second time by Qt directly, so that a mistake shared by the project's writer and reader
  // cannot cancel out. The first word of kTricky is 0, which is why pixel (0, 0) must have alpha
  // 0.
  QImage viaQt(QString::fromStdString(path));
  QVERIFY(viaQt.hasAlphaChannel());
  QCOMPARE(viaQt.pixelColor(0, 0).alpha(), 0);
}

void tst_Imaging::pngFailures() {
  TempDir dir;
  const ArgbImage image = Image(kTricky, 4, 2);
  const WriteOutcome noFolder = WritePngFile(dir.File("no/such/folder/x.png"), image);
  QVERIFY(!noFolder);
  QVERIFY(!noFolder.reason.empty());
  // An image without pixels and an empty path are both refused with the same reason, and the
  // refused write must not leave an empty x.png behind.
  QCOMPARE(WritePngFile(dir.File("x.png"), ArgbImage()).reason, std::string("Invalid Parameter"));
  QCOMPARE(WritePngFile("", image).reason, std::string("Invalid Parameter"));
  QVERIFY(!QFile::exists(QString::fromStdString(dir.File("x.png"))));

  // A save that cannot finish leaves the file that was there.
  if (geteuid() == 0) QSKIP("running as root: permissions do not stop writes");
  const std::string old = dir.WriteText("old.png", "previous content");
  // Takes write permission from the folder, not from old.png. Overwriting the old file in place
  // would still be allowed, so the expected EACCES holds only for a save that has to create a new
  // file in the folder first.
  QFile::setPermissions(QString::fromStdString(dir.path()), QFile::ReadOwner | QFile::ExeOwner);
  const WriteOutcome denied = WritePngFile(old, image);
  // Given back before the checks, because a failed QVERIFY leaves the function at once and the
  // contents of a folder without write permission cannot be removed.
  QFile::setPermissions(QString::fromStdString(dir.path()),
                        QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
  QVERIFY(!denied);
  QCOMPARE(denied.error, EACCES);
  QCOMPARE(tivrano::testing::ReadBytes(old).size(), std::string("previous content").size());
}

// Expected words are rounded to nearest. In the half over half row blue is 255 * 128 * 127 / 48896
// = 84.8, stored as 85 (0x55), where 48896 = 128 * 255 + 128 * 127 is the total weight.
void tst_Imaging::blendWords_data() {
  QTest::addColumn<uint32_t>("src");
  QTest::addColumn<uint32_t>("dst");
  QTest::addColumn<uint32_t>("out");
  QTest::newRow("onto transparent keeps the word") << 0x11FF0103u << 0u << 0x11FF0103u;
  QTest::newRow("transparent source keeps the target") << 0x00FF8040u << 0xFF3C3C3Cu << 0xFF3C3C3Cu;
  // The colour bits under alpha 0 must not leak into an empty target.
  QTest::newRow("transparent onto transparent") << 0x00FF8040u << 0u << 0u;
  QTest::newRow("opaque replaces") << 0xFF010203u << 0xFF787878u << 0xFF010203u;
  // opacity 8: alpha 136; 255 * 136 / 255 + 60 * 119 / 255 = 136 + 28 = 164
  QTest::newRow("alpha 136 over grey 60") << 0x88FFFFFFu << 0xFF3C3C3Cu << 0xFFA4A4A4u;
  // Black adds nothing, so the grey is only scaled: 120 * 119 / 255 = 56 = 0x38.
  QTest::newRow("alpha 136 black over grey 120") << 0x88000000u << 0xFF787878u << 0xFF383838u;
  // half over half: out alpha 128 + 128 * 127 / 255 = 192, red 255 * 128 * 255 / 48896 = 170
  QTest::newRow("half over half") << 0x80FF0000u << 0x800000FFu << 0xC0AA0055u;
}

void tst_Imaging::blendWords() {
  QFETCH(uint32_t, src);
  QFETCH(uint32_t, dst);
  QFETCH(uint32_t, out);
  ArgbImage target(1, 1, dst);
  // The rectangle is the area covered after clipping, not the pixels that changed: a fully
  // transparent source still reports 1 x 1. The same table then checks BlendOver alone, so the two
  // paths must agree.
  QCOMPARE(BlendImage(Image({src}, 1, 1), 0, 0, target), (PixelRect{0, 0, 1, 1}));
  QVERIFY2(target.words[0] == out, qPrintable(Hex(target.words[0]) + " != " + Hex(out)));
  QCOMPARE(BlendOver(src, dst), out);
}

void tst_Imaging::blendClipsAtTheEdges() {
  ArgbImage frame(10, 80);
  QVERIFY(std::all_of(frame.words.begin(), frame.words.end(), [](ArgbWord w) { return w == 0; }));
  const ArgbImage pic = Image(std::vector<ArgbWord>(4 * 2, 0xFF00FF00u), 4, 2);
  QCOMPARE(BlendImage(pic, 0, 50, frame), (PixelRect{0, 50, 4, 2}));
  QCOMPARE(BlendImage(pic, 8, 79, frame), (PixelRect{8, 79, 2, 1}));  // past two edges
  // Three columns and one row fall outside, leaving 4 - 3 = 1 by 2 - 1 = 1: the picture's last
  // pixel lands on (0, 0).
  QCOMPARE(BlendImage(pic, -3, -1, frame), (PixelRect{0, 0, 1, 1}));
  // The first x past the right edge; below, -4 puts the last column at x = -1. Both miss the frame
  // by a single pixel.
  QVERIFY(BlendImage(pic, 10, 0, frame).Empty());
  QVERIFY(BlendImage(pic, -4, 0, frame).Empty());
  // Reads the frame after all the blends. The zero checks sit right beside the painted areas, so
  // an off-by-one in clipping shows.
  auto at = [&](int x, int y) { return frame.Row(y)[x]; };
  QCOMPARE(at(0, 50), 0xFF00FF00u);
  QCOMPARE(at(3, 51), 0xFF00FF00u);
  QCOMPARE(at(4, 50), 0u);
  QCOMPARE(at(0, 49), 0u);
  QCOMPARE(at(0, 52), 0u);
  QCOMPARE(at(9, 79), 0xFF00FF00u);
  QCOMPARE(at(7, 79), 0u);
  QCOMPARE(at(0, 0), 0xFF00FF00u);
  QCOMPARE(at(1, 0), 0u);
  QCOMPARE(at(0, 1), 0u);
}

// Each index's word blended; an index past the palette leaves the target alone.
void tst_Imaging::blendPictureIndices() {
  Picture pic;
  pic.x = 500;  // not used: the caller places it
  pic.width = 4;
  pic.height = 1;
  // The palette has three entries, so 7 is out of range.
  pic.pixels = {0, 1, 2, 7};
  pic.palette = {0x00FF0000u, 0xFF010203u, 0x88FFFFFFu};
  ArgbImage frame(4, 1, 0xFF3C3C3Cu);
  QCOMPARE(BlendPicture(pic, 0, 0, frame), (PixelRect{0, 0, 4, 1}));
  QCOMPARE(frame.words,
           (std::vector<ArgbWord>{0xFF3C3C3Cu, 0xFF010203u, 0xFFA4A4A4u, 0xFF3C3C3Cu}));
  // Without a target to blend with, words are copied as they are: the transparent entry keeps its
  // colour bits, and index 7 becomes 0.
  QCOMPARE(ImageOf(pic).words, (std::vector<ArgbWord>{0x00FF0000u, 0xFF010203u, 0x88FFFFFFu, 0u}));
}

void tst_Imaging::backgroundStretched() {
  // A 2 x 2 picture stretched over an 8 x 4 frame: the corners keep their colours.
  TempDir dir;
  QImage small(2, 2, QImage::Format_RGB32);
  small.setPixel(0, 0, 0xFFFF0000u);
  small.setPixel(1, 0, 0xFF00FF00u);
  small.setPixel(0, 1, 0xFF0000FFu);
  small.setPixel(1, 1, 0xFFFFFFFFu);
  const std::string path = dir.File("small.png");
  QVERIFY(small.save(QString::fromStdString(path)));
  // The translucent filler differs from all four corner colours, so a corner left unpainted is
  // noticed. Each source pixel spans 4 x 2 frame pixels; only the corners are compared, leaving
  // the blending between them free.
  ArgbImage frame(8, 4, 0x12345678u);
  QVERIFY(PaintBackgroundPicture(path, frame));
  QCOMPARE(frame.Row(0)[0], 0xFFFF0000u);
  QCOMPARE(frame.Row(0)[7], 0xFF00FF00u);
  QCOMPARE(frame.Row(3)[0], 0xFF0000FFu);
  QCOMPARE(frame.Row(3)[7], 0xFFFFFFFFu);

  // On failure the call returns false and all 8 * 4 = 32 words must stay as they were.
  ArgbImage untouched(8, 4, 0x12345678u);
  QVERIFY(!PaintBackgroundPicture(dir.File("missing.png"), untouched));
  QCOMPARE(untouched.words, std::vector<ArgbWord>(32, 0x12345678u));
}

// A picture of the frame's size is blended over black word for word.
void tst_Imaging::backgroundOfTheFrameSize() {
  TempDir dir;
  const std::string path = dir.File("tricky.png");
  QVERIFY(WritePngFile(path, Image(kTricky, 4, 2)));
  // Starts as zeros, so the opaque black in the expected words has to come from the call itself:
  // 0x00FF8040 must end as 0xFF000000.
  ArgbImage frame(4, 2);
  QVERIFY(PaintBackgroundPicture(path, frame));
  for (size_t n = 0; n < kTricky.size(); ++n)
    QCOMPARE(Hex(frame.words[n]), Hex(BlendOver(kTricky[n], 0xFF000000u)));
}

// Runs on a QCoreApplication, so no display is needed; QImage works without one.
QTEST_GUILESS_MAIN(tst_Imaging)
#include "tst_imaging.moc"
