#include "ui/text_reading.h"

#include <QCloseEvent>
#include <QEventLoop>
#include <QProgressDialog>
#include <QPushButton>
#include <QTimer>

#include <algorithm>
#include <atomic>
#include <thread>

namespace tivrano {

namespace {

// Closing the dialog or Escape asks to stop, as Cancel does, but the dialog stays until the
// reading is over: while it shows, the window takes no input that could change the stream.
class ReadingProgress : public QProgressDialog {
 public:
  ReadingProgress(int total, QWidget* window)
      : QProgressDialog(QStringLiteral("Reading the text of the subtitles"),
                        QStringLiteral("Cancel"), 0, std::max(total, 1), window) {
    setWindowTitle(window->windowTitle());
    setWindowModality(Qt::WindowModal);
    setMinimumDuration(0);
    setAutoReset(false);
    setAutoClose(false);
    // Cancel hides and resets the dialog; here it only asks the reading to stop.
    disconnect(this, &QProgressDialog::canceled, this, &QProgressDialog::cancel);
  }

  void reject() override { Q_EMIT canceled(); }

 protected:
  void closeEvent(QCloseEvent* event) override {
    event->ignore();
    Q_EMIT canceled();
  }
};

}  // namespace

ocr::StreamOcrResult ReadStreamText(QWidget* window, const SubtitleStore& store,
                                    const Palette& palette, const ocr::StreamOcrOptions& options) {
  ReadingProgress progress(store.Count(), window);
  std::atomic<bool> cancel{false};
  std::atomic<int32_t> done{0};
  QEventLoop loop;
  QTimer tick;
  QObject::connect(&tick, &QTimer::timeout, &progress, [&] { progress.setValue(done.load()); });
  QObject::connect(&progress, &QProgressDialog::canceled, &progress, [&] {
    cancel = true;
    tick.stop();
    progress.setLabelText(QStringLiteral("Stopping after the subtitles under way"));
    if (auto* button = progress.findChild<QPushButton*>()) button->setEnabled(false);
  });
  ocr::StreamOcrResult result;
  std::thread reader([&] {
    result = ocr::RecognizeStream(
        store, palette, options, [&](int32_t read, int32_t) { done = read; }, &cancel);
    QMetaObject::invokeMethod(&loop, &QEventLoop::quit, Qt::QueuedConnection);
  });
  progress.show();
  tick.start(50);
  loop.exec();
  reader.join();
  return result;
}

}  // namespace tivrano
