#pragma once
// The real window for tests: shown offscreen, driven by clicks, answered by a scripted
// Interaction; and the small streams the window tests load.
#include <QAbstractButton>
#include <QComboBox>
#include <QFile>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QSettings>
#include <QtTest>

#include <algorithm>
#include <memory>

#include "platform/scripted_interaction.h"
#include "support/spu_builder.h"
#include "ui/main_window.h"

namespace tivrano::testing {

inline const QString kSample = QStringLiteral(TIVRANO_SAMPLES_DIR "/tivrano-sample.sup");

// Starts at 1 s on the 90 kHz clock and steps by 2 s, so three subtitles start at 90000, 270000
// and 450000.
inline std::vector<uint8_t> Stream(const std::vector<SpuDescription>& descs) {
  std::vector<uint8_t> out;
  int64_t pts = 90000;
  for (const SpuDescription& s : descs) {
    Append(out, BuildPacket(pts, BuildSpu(s)));
    pts += 180000;
  }
  return out;
}

inline SpuDescription Invalid() {
  SpuDescription s;
  s.withFields = false;  // no SET_DSPXA: not accepted
  return s;
}

// The window's settings (recent files, the last folder) in a folder of the test's own.
struct TemporarySettings {
  explicit TemporarySettings(const testing::TempDir& dir) {
    QSettings::setPath(QSettings::IniFormat, QSettings::UserScope,
                       QString::fromStdString(dir.File("settings")));
  }
};

// One window per test, with a folder of its own for its files and its settings.
struct Harness {
  testing::TempDir dir;
  TemporarySettings settings{dir};
  ScriptedInteraction ui;
  std::unique_ptr<MainWindow> w;

  Harness() : w(std::make_unique<MainWindow>(ui)) { w->show(); }

  // The title as the window shows it: "[*]" becomes "*" while there are unsaved edits.
  QString shownTitle() const {
    QString t = w->windowTitle();
    return t.replace(QStringLiteral("[*]"),
                     w->isWindowModified() ? QStringLiteral("*") : QString());
  }

  // A wrong name or type aborts the whole test program, so callers use the pointer unchecked.
  template <typename T>
  T* c(const QString& name) {
    T* p = w->findChild<T*>(name);
    if (!p) qFatal("no control %s", qPrintable(name));
    return p;
  }
  void click(const QString& name) { QTest::mouseClick(c<QAbstractButton>(name), Qt::LeftButton); }
  QString text(const QString& name) { return c<QLineEdit>(name)->text(); }
  bool enabled(const QString& name) { return c<QWidget>(name)->isEnabled(); }
  QImage picture() { return c<QWidget>(QStringLiteral("Picture1"))->grab().toImage(); }
  void start(const QStringList& args = {}) { w->Startup(ParseStartupArgs(args)); }
  std::string write(const std::string& name, const std::vector<uint8_t>& bytes) {
    return dir.Write(name, bytes);
  }
  // QFile::copy does not overwrite, so use a new name for each copy in a test.
  std::string copySample(const std::string& name) {
    const std::string path = dir.File(name);
    QFile::copy(kSample, QString::fromStdString(path));
    return path;
  }
  void loadSup(const std::string& path) {
    ui.openAnswers.push_back(path);
    click(QStringLiteral("Command_LoadSup"));
  }
  void select(const QString& combo, int index) { c<QComboBox>(combo)->setCurrentIndex(index); }
  QColor swatch(int k) {
    return c<QLabel>(QStringLiteral("Label1_%1").arg(k))->palette().color(QPalette::Window);
  }
  // The last question of a kind ("input", "open", "save", "color").
  ScriptedInteraction::Asked lastAsked(const std::string& kind) const {
    for (auto it = ui.asked.rbegin(); it != ui.asked.rend(); ++it) {
      if (it->kind == kind) return *it;
    }
    // An Asked with an empty kind means that no such question came up.
    return {};
  }
  bool messaged(const std::string& text) const {
    return std::find(ui.messages.begin(), ui.messages.end(), text) != ui.messages.end();
  }
};

// Red is the low byte: 0x0A0AFA gives (250, 10, 10).
inline QColor Rgb(uint32_t word) {
  return QColor(int(word & 0xFF), int((word >> 8) & 0xFF), int((word >> 16) & 0xFF));
}

}  // namespace tivrano::testing
