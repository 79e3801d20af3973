// The imaging layer: status texts and the Error event, bitmaps (creation, loading, the lock
// hand-over, encoders, PNG saving) and drawing surfaces (clear, blend, transform, clipping).

#include <QBuffer>
#include <QFile>
#include <QImageWriter>
#include <QTest>

#include <unistd.h>

#include <tuple>
#include <vector>

#include "imaging/bitmap.h"
#include "imaging/gdip.h"
#include "imaging/graphics.h"
#include "support/spu_builder.h"

using namespace tivrano;
using tivrano::testing::TempDir;

namespace {

// One Error event as it was raised. The recorder fills it by position, so the field order must
// stay status, text, source.
struct Raised {
  GpStatus status;
  std::string text, source;
};

// A cGDIP whose Error event is recorded.
struct RecordingGdip {
  // The handler set in the constructor captures this, so a recorder must stay where it was built:
  // a copy would go on writing to the first object's list. Bitmaps and surfaces hold its address
  // as Reporter, so tests declare the recorder before them and it is destroyed after them.
  cGDIP gdip;
  std::vector<Raised> raised;
  RecordingGdip() {
    gdip.Error = [this](GpStatus s, const std::string& t, const std::string& src) {
      raised.push_back({s, t, src});
    };
  }
};

// A bitmap of 32-bit ARGB words handed in through a mode-6 lock.
void Fill(cBitmap& bmp, const std::vector<uint32_t>& words, int w, int h) {
  // A failed QCOMPARE returns from this helper only, not from the test that called it. The test
  // then goes on with whatever the bitmap holds.
  QCOMPARE(bmp.CreateFromScan0(w, h, 0, PixelFormat32bppARGB, nullptr), GpStatus::Ok);
  // The lock record takes a pointer to writable words and the caller's vector is const, hence the
  // copy. It lives until the function ends and so outlasts the unlock.
  std::vector<uint32_t> buf = words;
  BitmapData d{static_cast<uint32_t>(w),
               static_cast<uint32_t>(h),
               4 * w,
               PixelFormat32bppARGB,
               buf.data(),
               0};
  // Mode 6 is the GDI+ write flag 2 plus the caller's-buffer flag 4. The rectangle covers the
  // whole bitmap, so words must hold at least w * h entries.
  QCOMPARE(bmp.LockBits({0, 0, w, h}, 6, PixelFormat32bppARGB, d), GpStatus::Ok);
  QCOMPARE(bmp.UnlockBits(d), GpStatus::Ok);
}

// Copies the whole bitmap out through a mode 5 lock, which is read 1 plus caller's buffer 4. If
// the lock is refused the result is an empty vector, so at() on it throws instead of giving a
// made-up pixel.
std::vector<uint32_t> ReadBack(cBitmap& bmp, int32_t format = PixelFormat32bppARGB) {
  const int w = bmp.Width(), h = bmp.Height();
  // The filler word makes pixels that the lock did not write stand out in a failed comparison.
  std::vector<uint32_t> buf(static_cast<size_t>(w * h), 0xDEADBEEF);
  BitmapData d{static_cast<uint32_t>(w), static_cast<uint32_t>(h), 4 * w, format, buf.data(), 0};
  if (bmp.LockBits({0, 0, w, h}, 5, format, d) != GpStatus::Ok) return {};
  bmp.UnlockBits(d);
  return buf;
}

// Reads the stored word with no conversion, so the image must have 32 bits per pixel and x and y
// must lie inside it. constScanLine does not detach a shared image.
uint32_t Pixel(const QImage& img, int x, int y) {
  return reinterpret_cast<const uint32_t*>(img.constScanLine(y))[x];
}

// Some words that premultiplication would not keep: low alpha with strong colour, colour
// under alpha 0.
const std::vector<uint32_t> kTricky = {0x00000000, 0x00FF8040, 0x11FF0103, 0x88030201,
                                       0xFFFFFFFF, 0x01FEFEFE, 0x7F808080, 0xFF000000};

}  // namespace

// Qt Test runs each private slot as a test. A slot whose name ends in _data fills a table first,
// and the slot without the suffix then runs once per row, so the two names and the QFETCH column
// names and types must match.
class tst_Imaging : public QObject {
  Q_OBJECT
 private slots:
  void statusText_data();
  void statusText();
  void errorEventAndCurErr();
  void loadFromFile_data();
  void loadFromFile();
  void loadFailures_data();
  void loadFailures();
  void createFromScan0_data();
  void createFromScan0();
  void lockRoundTrip();
  void lockErrors();
  void encoderTable();
  void pngSaveKeepsWords();
  void saveFailures();
  void clearBlack();
  void blendWords_data();
  void blendWords();
  void translateAndClip();
  void surfaceWithoutTarget();
  void scaledDraw();
};

// Messages quote the numbers and callers compare them: the enum keeps every one.
static_assert(static_cast<int>(GpStatus::Ok) == 0 &&
              static_cast<int>(GpStatus::GenericError) == 1 &&
              static_cast<int>(GpStatus::InvalidParameter) == 2 &&
              static_cast<int>(GpStatus::OutOfMemory) == 3 &&
              static_cast<int>(GpStatus::Win32Error) == 7 &&
              static_cast<int>(GpStatus::WrongState) == 8 &&
              static_cast<int>(GpStatus::FileNotFound) == 10 &&
              static_cast<int>(GpStatus::AccessDenied) == 12 &&
              static_cast<int>(GpStatus::UnknownImageFormat) == 13 &&
              static_cast<int>(GpStatus::PropertyNotSupported) == 20);

// Success and numbers outside the table share one fallback text. The rows 20 and 21 pin the upper
// end of the table, and -1 shows that a negative number is caught too.
void tst_Imaging::statusText_data() {
  QTest::addColumn<int>("status");
  QTest::addColumn<QString>("text");
  QTest::newRow("success has no text") << 0 << "Unknown GDI+ Error";
  QTest::newRow("first") << 1 << "Generic Error";
  QTest::newRow("file") << 10 << "File Not Found";
  QTest::newRow("access") << 12 << "Access Denied";
  QTest::newRow("format") << 13 << "Unknown Image Format";
  QTest::newRow("last") << 20 << "Property Not Supported";
  QTest::newRow("past the table") << 21 << "Unknown GDI+ Error";
  QTest::newRow("negative") << -1 << "Unknown GDI+ Error";
}

void tst_Imaging::statusText() {
  QFETCH(int, status);
  QFETCH(QString, text);
  // The number is cast rather than named because the rows 21 and -1 have no enumerator.
  QCOMPARE(QString::fromStdString(cGDIP::StatusText(static_cast<GpStatus>(status))), text);
}

void tst_Imaging::errorEventAndCurErr() {
  TempDir dir;
  QImage ok(3, 2, QImage::Format_ARGB32);
  ok.fill(Qt::red);
  QVERIFY(ok.save(QString::fromStdString(dir.File("ok.png"))));

  RecordingGdip g;
  QVERIFY(g.gdip.Token() != 0);
  cBitmap bmp;
  bmp.Reporter = &g.gdip;
  QCOMPARE(bmp.LoadFromFile(dir.File("missing.png")), GpStatus::FileNotFound);
  QCOMPARE(bmp.CurErr(), GpStatus::FileNotFound);
  // One failed call raises exactly one event, with the text belonging to its status and the class
  // name as source.
  QCOMPARE(g.raised.size(), size_t{1});
  QCOMPARE(g.raised[0].status, GpStatus::FileNotFound);
  QCOMPARE(g.raised[0].text, std::string("File Not Found"));
  QCOMPARE(g.raised[0].source, std::string("cBitmap"));

  // The next successful call clears CurErr and raises nothing.
  QCOMPARE(bmp.LoadFromFile(dir.File("ok.png")), GpStatus::Ok);
  QCOMPARE(bmp.CurErr(), GpStatus::Ok);
  QCOMPARE(g.raised.size(), size_t{1});

  // Without a reporter the status is still recorded.
  cBitmap lone;
  QCOMPARE(lone.LoadFromFile(dir.File("missing.png")), GpStatus::FileNotFound);
  QCOMPARE(lone.CurErr(), GpStatus::FileNotFound);
  // The count is still 1 because the second bitmap has no Reporter, so its failure cannot reach
  // this recorder.
  QCOMPARE(g.raised.size(), size_t{1});
}

void tst_Imaging::loadFromFile_data() {
  QTest::addColumn<QByteArray>("format");
  QTest::newRow("BMP") << QByteArray("bmp");
  QTest::newRow("JPEG") << QByteArray("jpeg");
  QTest::newRow("PNG") << QByteArray("png");
  QTest::newRow("GIF") << QByteArray("gif");
}

void tst_Imaging::loadFromFile() {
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
    QImage img(5, 3, QImage::Format_RGB32);
    img.fill(Qt::red);
    QImageWriter w(QString::fromStdString(path), format);
    // Image plugins differ between machines. The skip ends this row only, and the other formats
    // still run.
    if (!w.canWrite()) QSKIP("Qt has no writer for this format here");
    QVERIFY(w.write(img));
  }
  cBitmap bmp;
  QCOMPARE(bmp.LoadFromFile(path), GpStatus::Ok);
  QCOMPARE(bmp.Width(), 5);
  QCOMPARE(bmp.Height(), 3);
  QVERIFY(bmp.Handle() != nullptr);
  const uint32_t p = ReadBack(bmp).at(0);
  // JPEG is lossy, so red is checked as a range: alpha must be full, red above 0xF0, and the low
  // 16 bits below 0x1010. 0xFFFE0000 passes, for example.
  QVERIFY2((p >> 24) == 0xFF && ((p >> 16) & 0xFF) > 0xF0 && (p & 0xFFFF) < 0x1010,
           qPrintable(QString::number(p, 16)));
}

void tst_Imaging::loadFailures_data() {
  QTest::addColumn<QByteArray>("content");
  QTest::addColumn<int>("status");
  QByteArray png;
  {
    // The buffer writes straight into png and is closed at the end of this block, before the rows
    // below cut the bytes up.
    QBuffer buf(&png);
    buf.open(QIODevice::WriteOnly);
    QImage img(64, 64, QImage::Format_ARGB32);
    img.fill(Qt::blue);
    img.save(&buf, "PNG");
  }
  QTest::newRow("text file") << QByteArray("not a picture at all\n")
                             << static_cast<int>(GpStatus::UnknownImageFormat);
  QTest::newRow("empty file") << QByteArray() << static_cast<int>(GpStatus::UnknownImageFormat);
  // The first 8 bytes of a PNG are its signature. They are enough to recognise the format but no
  // image follows, so the status is the generic one and not the unknown format of the two rows
  // above.
  QTest::newRow("PNG signature only") << png.left(8) << static_cast<int>(GpStatus::GenericError);
}

void tst_Imaging::loadFailures() {
  QFETCH(QByteArray, content);
  QFETCH(int, status);
  TempDir dir;
  const std::string path =
      dir.Write("bad.png", std::vector<uint8_t>(content.begin(), content.end()));
  cBitmap bmp;
  QCOMPARE(bmp.LoadFromFile(path), static_cast<GpStatus>(status));
  // A failed load leaves a new bitmap empty: no size and no image handle.
  QCOMPARE(bmp.Width(), 0);
  QCOMPARE(bmp.Height(), 0);
  QVERIFY(bmp.Handle() == nullptr);

  cBitmap folder;  // a folder is not a file that can be opened
  QCOMPARE(folder.LoadFromFile(dir.path()), GpStatus::AccessDenied);
}

void tst_Imaging::createFromScan0_data() {
  QTest::addColumn<int>("width");
  QTest::addColumn<int>("height");
  QTest::addColumn<int>("format");
  QTest::addColumn<int>("status");
  QTest::newRow("frame") << 720 << 576 << int{PixelFormat32bppARGB}
                         << static_cast<int>(GpStatus::Ok);
  QTest::newRow("one pixel") << 1 << 1 << int{PixelFormat32bppARGB}
                             << static_cast<int>(GpStatus::Ok);
  QTest::newRow("zero width") << 0 << 5 << int{PixelFormat32bppARGB}
                              << static_cast<int>(GpStatus::InvalidParameter);
  QTest::newRow("negative height")
      << 5 << -1 << int{PixelFormat32bppARGB} << static_cast<int>(GpStatus::InvalidParameter);
  QTest::newRow("unknown format") << 5 << 5 << 0x30803
                                  << static_cast<int>(GpStatus::InvalidParameter);
}

void tst_Imaging::createFromScan0() {
  QFETCH(int, width);
  QFETCH(int, height);
  QFETCH(int, format);
  QFETCH(int, status);
  cBitmap bmp;
  // Stride 0 and a null pixel pointer ask for a new bitmap without handing in any pixels.
  QCOMPARE(bmp.CreateFromScan0(width, height, 0, format, nullptr), static_cast<GpStatus>(status));
  QCOMPARE(bmp.Width(), status == static_cast<int>(GpStatus::Ok) ? width : 0);
  QCOMPARE(bmp.Height(), status == static_cast<int>(GpStatus::Ok) ? height : 0);
  if (status == static_cast<int>(GpStatus::Ok)) {
    QCOMPARE(bmp.PixelFormat(), int32_t{PixelFormat32bppARGB});
    const auto words = ReadBack(bmp);
    // New pixels are all zero words, that is, fully transparent with no colour bits.
    QVERIFY(std::all_of(words.begin(), words.end(), [](uint32_t w) { return w == 0; }));
  }
}

void tst_Imaging::lockRoundTrip() {
  cBitmap bmp;
  Fill(bmp, kTricky, 4, 2);
  QCOMPARE(ReadBack(bmp), kTricky);

  // A partial lock with a wider caller stride touches only its rectangle.
  std::vector<uint32_t> buf = {0xFF112233, 0, 0xFF445566, 0};  // stride of two words
  BitmapData d{1, 2, 8, PixelFormat32bppARGB, buf.data(), 0};
  // The rectangle is column 2 of both rows, one word wide, while the stride is 8 bytes. Row 0
  // therefore comes from buf[0] and row 1 from buf[2]; buf[1] and buf[3] are padding and must not
  // be stored.
  QCOMPARE(bmp.LockBits({2, 0, 1, 2}, 6, PixelFormat32bppARGB, d), GpStatus::Ok);
  QCOMPARE(bmp.UnlockBits(d), GpStatus::Ok);
  std::vector<uint32_t> expect = kTricky;
  // The picture is 4 wide, so column 2 of row 0 is word 2 and column 2 of row 1 is word 1 * 4 + 2
  // = 6.
  expect[2] = 0xFF112233;
  expect[6] = 0xFF445566;
  QCOMPARE(ReadBack(bmp), expect);

  // Reading in the premultiplied format converts: alpha 0x88 halves the colour.
  const auto pm = ReadBack(bmp, PixelFormat32bppPARGB);
  // Words 3 and 1 were outside the partial lock and still hold 0x88030201 and 0x00FF8040.
  // Converting keeps the alpha 0x88 of the first and wipes the colour of the second, since its
  // alpha is 0.
  QCOMPARE(pm.at(3) >> 24, 0x88u);
  QCOMPARE(pm.at(1), 0u);
}

void tst_Imaging::lockErrors() {
  RecordingGdip g;
  cBitmap empty;
  empty.Reporter = &g.gdip;
  std::vector<uint32_t> buf(16);
  BitmapData d{2, 2, 8, PixelFormat32bppARGB, buf.data(), 0};
  QCOMPARE(empty.LockBits({0, 0, 2, 2}, 6, PixelFormat32bppARGB, d), GpStatus::InvalidParameter);

  cBitmap bmp;
  bmp.Reporter = &g.gdip;
  QCOMPARE(bmp.CreateFromScan0(2, 2, 0, PixelFormat32bppARGB, nullptr), GpStatus::Ok);
  // Unlocking needs an open lock, and none has been taken on this bitmap yet.
  QCOMPARE(bmp.UnlockBits(d), GpStatus::WrongState);
  // Starting at 1,1 with size 2 x 2, the rectangle would end at 3 in a bitmap that is 2 wide and
  // high.
  QCOMPARE(bmp.LockBits({1, 1, 2, 2}, 6, PixelFormat32bppARGB, d), GpStatus::InvalidParameter);
  QCOMPARE(bmp.LockBits({0, 0, 2, 2}, 0, PixelFormat32bppARGB, d), GpStatus::InvalidParameter);
  BitmapData noBuffer{2, 2, 8, PixelFormat32bppARGB, nullptr, 0};
  QCOMPARE(bmp.LockBits({0, 0, 2, 2}, 6, PixelFormat32bppARGB, noBuffer),
           GpStatus::InvalidParameter);
  QCOMPARE(bmp.LockBits({0, 0, 2, 2}, 6, PixelFormat32bppARGB, d), GpStatus::Ok);
  // A bitmap has one lock at a time. The refused second lock must leave the first one open, which
  // the successful unlock after it shows.
  QCOMPARE(bmp.LockBits({0, 0, 2, 2}, 6, PixelFormat32bppARGB, d), GpStatus::WrongState);
  QCOMPARE(bmp.UnlockBits(d), GpStatus::Ok);
  // Six refusals, six events: the lock on the empty bitmap, the early unlock, the rectangle, mode
  // 0, the missing buffer and the second lock. The successful calls add nothing.
  QCOMPARE(g.raised.size(), size_t{6});
  QCOMPARE(g.raised.back().source, std::string("cBitmap"));
}

void tst_Imaging::encoderTable() {
  cBitmap bmp;
  // The lookup takes a pattern such as *.png in either case and gives an index for EncoderClsid,
  // or -1 when nothing matches. A bare png does not match.
  const int32_t png = bmp.ExtensionExists("*.png");
  QVERIFY(png >= 0);
  QCOMPARE(bmp.ExtensionExists("*.PNG"), png);
  QCOMPARE(bmp.ExtensionExists("*.Png"), png);
  QCOMPARE(bmp.ExtensionExists("*.xyz"), -1);
  QCOMPARE(bmp.ExtensionExists("png"), -1);
  // Two extensions of one encoder give the same index.
  QCOMPARE(bmp.ExtensionExists("*.dib"), bmp.ExtensionExists("*.BMP"));
  QVERIFY(bmp.EncoderClsid(png) != Clsid{});
  QVERIFY(bmp.EncoderClsid(png) != bmp.EncoderClsid(bmp.ExtensionExists("*.bmp")));
  // The not-found index gives the empty Clsid, so a lookup and EncoderClsid can be chained without
  // a check between them; SaveToFile refuses that Clsid with InvalidParameter.
  QCOMPARE(bmp.EncoderClsid(-1), Clsid{});
}

void tst_Imaging::pngSaveKeepsWords() {
  TempDir dir;
  const std::string path = dir.File("words.png");
  cBitmap bmp;
  Fill(bmp, kTricky, 4, 2);
  const Clsid png = bmp.EncoderClsid(bmp.ExtensionExists("*.png"));
  QCOMPARE(bmp.SaveToFile(path, png), GpStatus::Ok);

  cBitmap back;
  QCOMPARE(back.LoadFromFile(path), GpStatus::Ok);
  // All eight words must come back bit for bit, including colour under alpha 0, so neither saving
  // nor loading may pass through a premultiplied format.
  QCOMPARE(ReadBack(back), kTricky);
  // Reads the file with QImage directly, so the check does not rest on cBitmap's own loading.
  QImage viaQt(QString::fromStdString(path));
  QVERIFY(viaQt.hasAlphaChannel());
  QCOMPARE(viaQt.pixelColor(0, 0).alpha(), 0);
}

void tst_Imaging::saveFailures() {
  TempDir dir;
  RecordingGdip g;
  cBitmap bmp;
  bmp.Reporter = &g.gdip;
  Fill(bmp, kTricky, 4, 2);
  const Clsid png = bmp.EncoderClsid(bmp.ExtensionExists("*.png"));

  QCOMPARE(bmp.SaveToFile(dir.File("no/such/folder/x.png"), png), GpStatus::FileNotFound);
  QCOMPARE(bmp.SaveToFile(dir.File("x.png"), Clsid{}), GpStatus::InvalidParameter);
  cBitmap empty;
  QCOMPARE(empty.SaveToFile(dir.File("x.png"), png), GpStatus::InvalidParameter);
  // A save refused for its encoder or its empty bitmap must not leave a file behind, not even an
  // empty one.
  QVERIFY(!QFile::exists(QString::fromStdString(dir.File("x.png"))));

  // A save that cannot finish leaves the file that was there.
  if (geteuid() == 0) QSKIP("running as root: permissions do not stop writes");
  const std::string old = dir.WriteText("old.png", "previous content");
  // Only the folder loses its write permission; old.png keeps its own. The save is expected to
  // fail because nothing can be created or renamed in the folder.
  QFile::setPermissions(QString::fromStdString(dir.path()), QFile::ReadOwner | QFile::ExeOwner);
  // The status is kept and compared only after the permissions are restored. A failed QCOMPARE
  // returns at once and would leave the folder read-only.
  const GpStatus st = bmp.SaveToFile(old, png);
  QFile::setPermissions(QString::fromStdString(dir.path()),
                        QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
  QCOMPARE(st, GpStatus::AccessDenied);
  QCOMPARE(tivrano::testing::ReadBytes(old).size(), std::string("previous content").size());
}

void tst_Imaging::clearBlack() {
  cBitmap bmp;
  Fill(bmp, kTricky, 4, 2);
  cGraphics g;
  QCOMPARE(g.GetGraphicsContext(bmp.Handle()), GpStatus::Ok);
  QCOMPARE(g.ClearBlack(), GpStatus::Ok);
  g.Dispose();
  // Clearing replaces alpha as well: every word becomes opaque black, whatever transparency it
  // had.
  QCOMPARE(ReadBack(bmp), std::vector<uint32_t>(8, 0xFF000000u));
}

// Each row is a source word, a target word and the source-over result, all with colours not
// premultiplied. In the last row blue comes from the target alone: 255 * 128 * 127 / 48896 = 85,
// which is 0x55.
void tst_Imaging::blendWords_data() {
  QTest::addColumn<uint32_t>("src");
  QTest::addColumn<uint32_t>("dst");
  QTest::addColumn<uint32_t>("out");
  // Premultiplying would lose this word: with alpha 17, colour 3 becomes 3 * 17 / 255, which
  // rounds to 0. Over an empty target the source must be stored as it is.
  QTest::newRow("onto transparent keeps the word") << 0x11FF0103u << 0u << 0x11FF0103u;
  QTest::newRow("transparent source keeps the target") << 0x00FF8040u << 0xFF3C3C3Cu << 0xFF3C3C3Cu;
  // Colour bits under alpha 0 are not carried over by drawing, although a lock keeps them.
  QTest::newRow("transparent onto transparent") << 0x00FF8040u << 0u << 0u;
  QTest::newRow("opaque replaces") << 0xFF010203u << 0xFF787878u << 0xFF010203u;
  // opacity 8: alpha 136; 255 * 136 / 255 + 60 * 119 / 255 = 136 + 28 = 164
  QTest::newRow("alpha 136 over grey 60") << 0x88FFFFFFu << 0xFF3C3C3Cu << 0xFFA4A4A4u;
  // Black adds nothing, so only the target's share is left: 120 * 119 / 255 = 56, which is 0x38.
  QTest::newRow("alpha 136 black over grey 120") << 0x88000000u << 0xFF787878u << 0xFF383838u;
  // half over half: out alpha 128 + 128 * 127 / 255 = 192, red 255 * 128 * 255 / 48896 = 170
  QTest::newRow("half over half") << 0x80FF0000u << 0x800000FFu << 0xC0AA0055u;
}

void tst_Imaging::blendWords() {
  QFETCH(uint32_t, src);
  QFETCH(uint32_t, dst);
  QFETCH(uint32_t, out);
  cBitmap s, d;
  Fill(s, {src}, 1, 1);
  Fill(d, {dst}, 1, 1);
  cGraphics g;
  QCOMPARE(g.GetGraphicsContext(d.Handle()), GpStatus::Ok);
  QCOMPARE(g.DrawImageRectI(s.Handle(), 0, 0, 1, 1), GpStatus::Ok);
  // Drawing ends before the bitmap is locked for reading, as in the other tests that draw on a
  // cBitmap.
  g.Dispose();
  const uint32_t got = ReadBack(d).at(0);
  // QVERIFY2 is used for its message, which prints both words in hex so that the channels can be
  // told apart.
  QVERIFY2(got == out, qPrintable(QString("%1 != %2").arg(got, 8, 16).arg(out, 8, 16)));
}

void tst_Imaging::translateAndClip() {
  cBitmap frame, pic;
  QCOMPARE(frame.CreateFromScan0(10, 80, 0, PixelFormat32bppARGB, nullptr), GpStatus::Ok);
  Fill(pic, std::vector<uint32_t>(4 * 2, 0xFF00FF00u), 4, 2);
  cGraphics g;
  QCOMPARE(g.GetGraphicsContext(frame.Handle()), GpStatus::Ok);
  QCOMPARE(g.ResetTransform(), GpStatus::Ok);
  QCOMPARE(g.TranslateTransform(0, 50, MatrixOrderPrepend), GpStatus::Ok);
  // Moved down by 50, the 4 x 2 picture covers columns 0 to 3 of rows 50 and 51. The checks below
  // probe its corners and the pixels just outside.
  QCOMPARE(g.DrawImageRectI(pic.Handle(), 0, 0, 4, 2), GpStatus::Ok);
  // Without this reset the next two draws would be shifted by 50 rows as well.
  QCOMPARE(g.ResetTransform(), GpStatus::Ok);
  QCOMPARE(g.DrawImageRectI(pic.Handle(), 8, 79, 4, 2), GpStatus::Ok);  // past two edges
  // Only the picture's last pixel, column 3 of row 1, falls inside the frame, at 0,0. Its
  // neighbours 1,0 and 0,1 must stay empty.
  QCOMPARE(g.DrawImageRectI(pic.Handle(), -3, -1, 4, 2), GpStatus::Ok);
  g.Dispose();
  const QImage* img = frame.Handle();
  auto at = [&](int x, int y) { return Pixel(*img, x, y); };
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

void tst_Imaging::surfaceWithoutTarget() {
  RecordingGdip g;
  cBitmap pic;
  Fill(pic, {0xFFFFFFFFu}, 1, 1);
  cGraphics surface;
  surface.Reporter = &g.gdip;
  QCOMPARE(surface.DrawImageRectI(pic.Handle(), 0, 0, 1, 1), GpStatus::InvalidParameter);
  QCOMPARE(surface.ClearBlack(), GpStatus::InvalidParameter);
  QCOMPARE(surface.TranslateTransform(0, 5, MatrixOrderPrepend), GpStatus::InvalidParameter);
  QCOMPARE(surface.CreateFromHdc(nullptr), GpStatus::InvalidParameter);
  QCOMPARE(surface.CurErr(), GpStatus::InvalidParameter);
  // The four calls without a target, the null canvas among them, raise one event each.
  QCOMPARE(g.raised.size(), size_t{4});
  QCOMPARE(g.raised[0].source, std::string("cGraphics"));
  QImage canvas(4, 4, QImage::Format_ARGB32);
  // A successful call gives the same surface a target and clears the earlier status.
  QCOMPARE(surface.CreateFromHdc(&canvas), GpStatus::Ok);
  QCOMPARE(surface.CurErr(), GpStatus::Ok);
  // Having a target is not enough: a null source picture is refused too.
  QCOMPARE(surface.DrawImageRectI(nullptr, 0, 0, 1, 1), GpStatus::InvalidParameter);
}

void tst_Imaging::scaledDraw() {
  // A 2 x 2 picture stretched over an 8 x 4 canvas: the corners keep their colours.
  cBitmap pic;
  Fill(pic, {0xFFFF0000u, 0xFF00FF00u, 0xFF0000FFu, 0xFFFFFFFFu}, 2, 2);
  QImage canvas(8, 4, QImage::Format_ARGB32);
  cGraphics g;
  QCOMPARE(g.CreateFromHdc(&canvas), GpStatus::Ok);
  // QImage leaves new pixels uninitialised, so the canvas is cleared before anything is blended
  // onto it.
  QCOMPARE(g.ClearBlack(), GpStatus::Ok);
  // The target rectangle comes first, then the source rectangle: 2 x 2 onto 8 x 4 is a stretch of
  // 4 across and 2 down. Only corners are compared, since pixels between them may mix neighbouring
  // colours.
  QCOMPARE(g.DrawImageRectRectI(pic.Handle(), 0, 0, 8, 4, 0, 0, 2, 2), GpStatus::Ok);
  QCOMPARE(Pixel(canvas, 0, 0), 0xFFFF0000u);
  QCOMPARE(Pixel(canvas, 7, 0), 0xFF00FF00u);
  QCOMPARE(Pixel(canvas, 0, 3), 0xFF0000FFu);
  QCOMPARE(Pixel(canvas, 7, 3), 0xFFFFFFFFu);
}

// The guiless main creates a QCoreApplication, so the tests need no display. The class is declared
// in a .cpp file, so its moc output has to be included below.
QTEST_GUILESS_MAIN(tst_Imaging)
#include "tst_imaging.moc"
