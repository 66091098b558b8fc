// Measures, fonts, names, filters and images that the Qt back end builds its widgets from.
#include <fontconfig/fontconfig.h>
#include <pthread.h>

#include <QFile>
#include <QFontDatabase>
#include <QFontMetrics>
#include <QGuiApplication>
#include <QIcon>
#include <QIconEngine>
#include <QImage>
#include <QPainter>
#include <QPixmap>
#include <QScreen>
#include <QStringList>
#include <QSvgRenderer>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <future>
#include <map>
#include <memory>
#include <string>
#include <system_error>
#include <vector>

#include "platform/desktop/qt/qt_widgets.h"

namespace qtbackend {

// The program's texts are UTF-8, like the file names they hold. A byte that is no
// UTF-8 (a file name from a system of another code page) shows as U+FFFD.
QString FromProgramText(const std::string& text) {
  return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
}

std::string ToProgramText(const QString& text) { return text.toStdString(); }

HWND TopLevelOfWindow(HWND hwnd) {
  while (hwnd && hwnd->parent) hwnd = hwnd->parent;
  return hwnd;
}

}  // namespace qtbackend

namespace {

// MulDiv(value, numerator, denominator) with rounding half away from zero.
int MulDivRounded(int value, int numerator, int denominator) {
  long long product = static_cast<long long>(value) * numerator;
  long long half = denominator / 2;
  return static_cast<int>(product >= 0 ? (product + half) / denominator : (product - half) / denominator);
}

// Font names of the classic platform's dialogs that stand for "the system's sans font".
constexpr const char* kSansStandIns[] = {"MS Sans Serif", "MS Shell Dlg", "MS Shell Dlg 2",
                                         "System",        "Helv",         "Helvetica"};

// Desktops at or below this size are taken as "normal"; above it the dialog fonts
// grow in proportion, so that a user who asked for larger text gets larger dialogs.
constexpr double kNormalDesktopPoints = 10.0;

}  // namespace

DialogBaseUnits BaseUnitsOf(const QFont& font) {
  static const QString kAlphabet = QStringLiteral("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz");
  QFontMetrics metrics(font);
  int width = metrics.horizontalAdvance(kAlphabet);
  return DialogBaseUnits{(width / 26 + 1) / 2, metrics.height()};
}

int DialogUnitsToPixelsX(int units, const DialogBaseUnits& base) { return MulDivRounded(units, base.x, 4); }

int DialogUnitsToPixelsY(int units, const DialogBaseUnits& base) { return MulDivRounded(units, base.y, 8); }

QFont DialogFont(const char* templateFontName, int points) {
  QFont desktop = QFontDatabase::systemFont(QFontDatabase::GeneralFont);
  QFont font = desktop;
  bool standIn = templateFontName == nullptr || templateFontName[0] == '\0';
  for (const char* name : kSansStandIns)
    if (templateFontName && std::strcmp(templateFontName, name) == 0) standIn = true;
  if (!standIn) {
    font.setFamilies({QString::fromLatin1(templateFontName), desktop.family()});
  }
  double desktopPoints = desktop.pointSizeF() > 0 ? desktop.pointSizeF() : kNormalDesktopPoints;
  double scale = std::max(1.0, desktopPoints / kNormalDesktopPoints);
  font.setPointSizeF((points > 0 ? points : 8) * scale);
  return font;
}

QString CaseInsensitivePattern(const QString& pattern) {
  QString out;
  for (QChar c : pattern) {
    if (c.isLetter() && c.toLower() != c.toUpper()) {
      out += QLatin1Char('[');
      out += c.toLower();
      out += c.toUpper();
      out += QLatin1Char(']');
    } else {
      out += c;
    }
  }
  return out;
}

QStringList NameFiltersFromList(const char* filterList) {
  QStringList filters;
  if (!filterList) return filters;
  const char* p = filterList;
  while (*p) {
    std::string description = p;
    p += description.size() + 1;
    std::string patternText = p;
    if (patternText.empty()) break;  // a description without a pattern ends the list
    p += patternText.size() + 1;

    QStringList patterns;
    for (const QString& one : qtbackend::FromProgramText(patternText).split(QLatin1Char(';'), Qt::SkipEmptyParts)) {
      QString pattern = one.trimmed();
      // "*.*" means every file there; on this file system many names have no dot.
      patterns << (pattern == QLatin1String("*.*") ? QStringLiteral("*") : CaseInsensitivePattern(pattern));
    }
    // Qt reads the patterns from the last parentheses; the description keeps its own
    // text, and the dialog is told to hide the pattern part.
    filters << qtbackend::FromProgramText(description) + QStringLiteral(" (") + patterns.join(QLatin1Char(' ')) +
                   QLatin1Char(')');
  }
  return filters;
}

QString WithoutMnemonic(const QString& text) {
  QString out;
  out.reserve(text.size());
  for (qsizetype i = 0; i < text.size(); ++i) {
    // A mnemonic of its own in parentheses, as Japanese texts give one ("言語(&L)"),
    // goes with them: the name is the word.
    if (text[i] == QLatin1Char('(') && i + 3 < text.size() && text[i + 1] == QLatin1Char('&') &&
        text[i + 2] != QLatin1Char('&') && text[i + 3] == QLatin1Char(')')) {
      i += 3;
      continue;
    }
    if (text[i] == QLatin1Char('&')) {
      if (i + 1 < text.size() && text[i + 1] == QLatin1Char('&')) {
        out += QLatin1Char('&');
        ++i;
      }
      continue;
    }
    out += text[i];
  }
  return out;
}

QString ReadableImageName(const char* resourceName) {
  if (!resourceName) return {};
  QStringList words = QString::fromLatin1(resourceName).split(QLatin1Char('_'), Qt::SkipEmptyParts);
  static const QStringList kSmallWords = {QStringLiteral("and"), QStringLiteral("of"), QStringLiteral("the")};
  for (qsizetype i = 0; i < words.size(); ++i) {
    QString& word = words[i];
    if (word.size() <= 2 && words.size() == 1) continue;  // "UK" stays an abbreviation
    word = word.toLower();
    if (i == 0 || !kSmallWords.contains(word)) word[0] = word[0].toUpper();
  }
  // The English name ("Orrin and Tavia") in the interface's language.
  return qtbackend::FromProgramText(TranslateText(words.join(QLatin1Char(' ')).toStdString().c_str()));
}

namespace {

// The parsed drawing of an image file, read once, for the main thread: an icon is
// drawn at several sizes. A file that cannot be read is tried again on the next call.
QSvgRenderer* RendererOf(const char* file) {
  static std::map<std::string, std::unique_ptr<QSvgRenderer>> renderers;
  std::unique_ptr<QSvgRenderer>& renderer = renderers[file];
  if (!renderer) renderer = std::make_unique<QSvgRenderer>(QString::fromLatin1(file));
  if (renderer->isValid()) return renderer.get();
  renderers.erase(file);
  return nullptr;
}

// Draws the image at `size` logical pixels for a screen of `ratio` device pixels each.
QPixmap RenderImageAt(const ImageResource* image, const QSize& size, qreal ratio) {
  if (!image || !image->file || size.isEmpty()) return {};
  QSvgRenderer* renderer = RendererOf(image->file);
  if (!renderer) return {};
  QPixmap pixmap(size * ratio);
  pixmap.setDevicePixelRatio(ratio);
  pixmap.fill(Qt::transparent);
  QPainter painter(&pixmap);
  renderer->render(&painter, QRectF(QPointF(0, 0), QSizeF(size)));
  return pixmap;
}

// The sizes a window system commonly takes for a window's and a tray's icon.
constexpr int kCommonIconSizes[] = {16, 24, 32, 48, 64};

// The image drawn at each common size, one device pixel to a pixel. Safe on any
// thread: the renderer is its own, and a QImage (unlike a QPixmap) may be painted
// off the main thread.
std::vector<QImage> DrawCommonSizes(const std::string& file) {
  std::vector<QImage> images;
  QSvgRenderer renderer(QString::fromStdString(file));
  if (!renderer.isValid()) return images;
  for (int side : kCommonIconSizes) {
    QImage image(side, side, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QPainter painter(&image);
    renderer.render(&painter, QRectF(0, 0, side, side));
    painter.end();
    images.push_back(std::move(image));
  }
  return images;
}

// An icon drawn from its image only at the sizes asked for, each once. Start-up
// then draws only what the window system takes, instead of every size up to 256.
// An engine made to draw ahead draws the common sizes on a thread of its own at
// once, and waits for that drawing when one of them is first asked for.
class ImageIconEngine final : public QIconEngine {
 public:
  ImageIconEngine(const ImageResource* image, bool drawAhead) : image_(image) {
    if (!drawAhead || !image || !image->file) return;
    try {
      ahead_ = std::async(std::launch::async, DrawCommonSizes, std::string(image->file)).share();
    } catch (const std::system_error&) {
      // No thread to be had: each size is drawn when asked for.
    }
  }
  QIconEngine* clone() const override { return new ImageIconEngine(*this); }
  // The engine's kind, by which a stream of icons would find it again; an image of the
  // program's resources, whichever program it is.
  QString key() const override { return QStringLiteral("resource-image"); }
  bool isNull() override { return !image_ || !image_->file || !QFile::exists(QString::fromLatin1(image_->file)); }
  // The common sizes; every other size is drawn when asked for.
  QList<QSize> availableSizes(QIcon::Mode, QIcon::State) override {
    QList<QSize> sizes;
    for (int side : kCommonIconSizes) sizes.append(QSize(side, side));
    return sizes;
  }
  QSize actualSize(const QSize& size, QIcon::Mode, QIcon::State) override { return size; }
  QPixmap pixmap(const QSize& size, QIcon::Mode mode, QIcon::State state) override {
    return scaledPixmap(size, mode, state, 1.0);
  }
  QPixmap scaledPixmap(const QSize& size, QIcon::Mode, QIcon::State, qreal scale) override {
    for (const Drawn& drawn : drawn_)
      if (drawn.size == size && drawn.scale == scale) return drawn.pixmap;
    QPixmap pixmap;
    if (ahead_.valid() && scale == 1.0)
      for (const QImage& image : ahead_.get())
        if (image.size() == size) pixmap = QPixmap::fromImage(image);
    if (pixmap.isNull()) pixmap = RenderImageAt(image_, size, scale);
    drawn_.push_back(Drawn{size, scale, pixmap});
    return pixmap;
  }
  void paint(QPainter* painter, const QRect& rect, QIcon::Mode mode, QIcon::State state) override {
    qreal scale = painter->device() ? painter->device()->devicePixelRatioF() : 1.0;
    painter->drawPixmap(rect, scaledPixmap(rect.size(), mode, state, scale));
  }

 private:
  ImageIconEngine(const ImageIconEngine&) = default;

  struct Drawn {
    QSize size;
    qreal scale;
    QPixmap pixmap;
  };
  const ImageResource* image_;
  std::vector<Drawn> drawn_;
  std::shared_future<std::vector<QImage>> ahead_;  // the common sizes, when drawn ahead
};

}  // namespace

QPixmap RenderImage(const ImageResource* image, const QSize& size) {
  qreal ratio = 1.0;
  if (QScreen* screen = QGuiApplication::primaryScreen()) ratio = screen->devicePixelRatio();
  return RenderImageAt(image, size, ratio);
}

QIcon IconOfImage(const ImageResource* image) { return image ? QIcon(new ImageIconEngine(image, false)) : QIcon(); }

QIcon WindowIconOfImage(const ImageResource* image) {
  return image ? QIcon(new ImageIconEngine(image, true)) : QIcon();
}

namespace {

// The state of the one DisplayFailureExit: the handler it replaced, the exit code and
// the program whose texts it writes.
QtMessageHandler previousMessageHandler = nullptr;
int displayFailureCode = 1;
HINSTANCE displayFailureProgram = nullptr;

// "DISPLAY=:1", or "DISPLAY not set".
std::string DescribeVariable(const char* name) {
  const char* value = std::getenv(name);
  return std::string(name) + (value && *value ? std::string("=") + value : std::string(" not set"));
}

void ExitOnDisplayFailure(QtMsgType type, const QMessageLogContext& context, const QString& message) {
  if (type != QtFatalMsg) {
    if (previousMessageHandler) previousMessageHandler(type, context, message);
    return;
  }
  // Qt's warnings before this one said what it tried (a display that does not answer,
  // or a platform plugin that cannot be loaded); this says what it means and what to do.
  const char* display = std::getenv("DISPLAY");
  const char* wayland = std::getenv("WAYLAND_DISPLAY");
  // In the interface's language, each text found by its English words.
  char why[512];
  if ((!display || !*display) && (!wayland || !*wayland))
    CopyText(why, sizeof why, TranslateText("there is no display: neither DISPLAY nor WAYLAND_DISPLAY is set"));
  else
    FormatText(why, sizeof why, TranslateText("Qt could use no window system (%s, %s)"),
               DescribeVariable("DISPLAY").c_str(), DescribeVariable("WAYLAND_DISPLAY").c_str());
  const DesktopResource& desktop = displayFailureProgram->desktop;
  char format[512], cannot[1024], hint[512];
  LoadString(displayFailureProgram, desktop.noWindow, format, sizeof format);
  FormatText(cannot, sizeof cannot, format, why);
  LoadString(displayFailureProgram, desktop.noWindowHint, hint, sizeof hint);
  std::fprintf(stderr, "%s: %s\n%s: %s\n", desktop.commandName, cannot, desktop.commandName, hint);
  std::fflush(stderr);
  std::_Exit(displayFailureCode);  // Qt aborts once this handler returns
}

}  // namespace

DisplayFailureExit::DisplayFailureExit(HINSTANCE program, int exitCode) {
  displayFailureCode = exitCode;
  displayFailureProgram = program;
  previousMessageHandler = qInstallMessageHandler(ExitOnDisplayFailure);
}

DisplayFailureExit::~DisplayFailureExit() { qInstallMessageHandler(previousMessageHandler); }

FontConfigurationReader::FontConfigurationReader() {
  try {
    thread_ = std::thread([] {
      pthread_setname_np(pthread_self(), "hh-fonts");
      FcInit();
    });
  } catch (const std::system_error&) {
    // Qt reads the configuration when it first needs a font.
  }
}

FontConfigurationReader::~FontConfigurationReader() { Wait(); }

void FontConfigurationReader::Wait() {
  if (thread_.joinable()) thread_.join();
}
