// Keeps a widget in step with every window, dialog and control of the core's model.
//
// Dialog controls are direct children of their dialog, as on the classic platform:
// a group box is only a frame drawn behind the controls inside it, not their parent.
#include <QApplication>
#include <QButtonGroup>
#include <QCheckBox>
#include <QFontDatabase>
#include <QFontMetrics>
#include <QGroupBox>
#include <QIcon>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QScreen>
#include <QStyle>
#include <QSystemTrayIcon>
#include <QTimer>

#include "platform/desktop/qt/qt_widgets.h"

using qtbackend::FromProgramText;
using qtbackend::TopLevelOfWindow;
using qtbackend::ToProgramText;

namespace {

// The frame and title bar of a classic overlapped window, for turning the outer
// size a program asks for into the client size it means.
constexpr int kClassicFrameWidth = 2;
constexpr int kClassicFrameHeight = 21;

// Icons are drawn at their own size on the classic platform, whose dialog font is
// 13 pixels high; a larger dialog font draws them larger in proportion.
constexpr double kClassicFontHeight = 13.0;

// Units that the label after an edit box may abbreviate, spelled out for screen readers.
struct UnitName {
  const char* shown;
  const char* spoken;
};
constexpr UnitName kUnitNames[] = {{"min.", "minutes"}, {"sec.", "seconds"}, {"hrs.", "hours"}};

bool IsTextStatic(HWND hwnd) { return hwnd && hwnd->kind == WindowKind::Static && !IsStaticIcon(hwnd); }

bool IsControlButton(HWND hwnd) { return hwnd && hwnd->kind == WindowKind::Button && !IsGroupBox(hwnd); }

bool Contains(HWND outer, HWND inner) {
  return inner->x >= outer->x && inner->y >= outer->y && inner->x + inner->width <= outer->x + outer->width &&
         inner->y + inner->height <= outer->y + outer->height;
}

// The smallest group box of `dialog` with a title whose frame holds `control`.
HWND TitledGroupAround(HWND dialog, HWND control) {
  HWND best = nullptr;
  for (HWND c : dialog->children) {
    if (c == control || c->kind != WindowKind::Button || !IsGroupBox(c) || c->text.empty()) continue;
    if (!Contains(c, control)) continue;
    if (!best || c->width * c->height < best->width * best->height) best = c;
  }
  return best;
}

// The text shown is the unit's own or its translation.
QString SpokenUnit(const QString& shown) {
  for (const UnitName& unit : kUnitNames)
    if (shown == QLatin1String(unit.shown) || shown == FromProgramText(TranslateText(unit.shown)))
      return FromProgramText(TranslateText(unit.spoken));
  return shown;
}

QString LabelName(HWND label) {
  QString name = WithoutMnemonic(FromProgramText(label->text)).trimmed();
  if (name.endsWith(QLatin1Char(':'))) name.chop(1);
  return name;
}

// The spoken name of a button that shows only "+" or "-": the step and the value it
// changes, named after its group's title in the singular ("Intervals" -> "Increase
// interval"); in another language of the interface, its catalogue's words with the
// title as it stands. Empty for any other symbol.
QString StepButtonName(const QString& symbol, const QString& groupTitle) {
  const char* verb = nullptr;
  const char* format = nullptr;
  if (symbol.trimmed() == QLatin1String("+")) verb = "Increase", format = "Increase %s";
  if (symbol.trimmed() == QLatin1String("-")) verb = "Decrease", format = "Decrease %s";
  if (!verb) return {};
  if (groupTitle.isEmpty()) return FromProgramText(TranslateText(verb));
  const char* translated = TranslateText(format);
  QString value = groupTitle;
  if (translated == format) {
    // A title in capitals ("WAV") keeps them; a word is lower-cased in the sentence.
    if (value.size() > 1 && value[1].isLower()) value[0] = value[0].toLower();
    if (value.size() > 3 && value.endsWith(QLatin1Char('s')) && !value.endsWith(QLatin1String("ss")) &&
        !value.endsWith(QLatin1String("us")))
      value.chop(1);
  }
  return FromProgramText(translated).replace(QStringLiteral("%s"), value);
}

bool HasLetterOrDigit(const QString& text) {
  for (QChar c : text)
    if (c.isLetterOrNumber()) return true;
  return false;
}

// The label of the edit box that the symbol button controls[at] follows, with only
// other symbol buttons between them ("A&larm" [box] "-" "+"); null when it follows none.
HWND LabelOfSteppedBox(const std::vector<HWND>& controls, size_t at) {
  for (size_t j = at; j-- > 0;) {
    HWND before = controls[j];
    if (before->kind == WindowKind::Edit) {
      HWND label = j > 0 ? controls[j - 1] : nullptr;
      return IsTextStatic(label) && !label->text.empty() ? label : nullptr;
    }
    if (!IsControlButton(before) || HasLetterOrDigit(FromProgramText(before->text))) return nullptr;
  }
  return nullptr;
}

}  // namespace

// --- Maps between windows and widgets --------------------------------------------

QWidget* QtBackend::Impl::Widget(HWND hwnd) const {
  if (!hwnd) return nullptr;
  auto it = widgets.find(hwnd);
  return it == widgets.end() ? nullptr : it->second.data();
}

HWND QtBackend::Impl::Window(const QObject* object) const {
  for (; object; object = object->parent()) {
    auto it = windows.find(object);
    if (it != windows.end()) return it->second;
    if (object->isWidgetType() && static_cast<const QWidget*>(object)->isWindow()) break;
  }
  return nullptr;
}

void QtBackend::Impl::Map(HWND hwnd, QWidget* widget) {
  widgets[hwnd] = widget;
  windows[widget] = hwnd;
  widget->installEventFilter(&router);
  QObject::connect(widget, &QObject::destroyed, &router, [this, widget] {
    auto it = windows.find(widget);
    if (it != windows.end()) windows.erase(it);
  });
}

void QtBackend::Impl::Unmap(HWND hwnd) {
  for (HWND child : hwnd->children) Unmap(child);
  auto it = widgets.find(hwnd);
  if (it != widgets.end()) {
    if (QWidget* widget = it->second) {
      widget->removeEventFilter(&router);
      windows.erase(widget);
    }
    widgets.erase(it);
  }
  baseUnits.erase(hwnd);
  widening.erase(hwnd);
  radioGroups.erase(hwnd);
  shownDialogs.erase(hwnd);
  if (pressedButton == hwnd) pressedButton = nullptr;
}

// --- Creation ----------------------------------------------------------------------

// The button group of the radio buttons of `radio`'s group: from the control with
// WS_GROUP at or before it (the core's rule), made with the first of them.
QButtonGroup* QtBackend::Impl::RadioGroupOf(HWND radio, QWidget* parentWidget) {
  HWND leader = radio;
  if (HWND parent = radio->parent) {
    const std::vector<HWND>& siblings = parent->children;
    auto it = std::find(siblings.begin(), siblings.end(), radio);
    while (it != siblings.begin() && !((*it)->style & WS_GROUP)) --it;
    if (it != siblings.end()) leader = *it;
  }
  QPointer<QButtonGroup>& group = radioGroups[leader];
  if (!group) {
    group = new QButtonGroup(parentWidget);
    group->setExclusive(false);
  }
  return group;
}

void QtBackend::Impl::CreateView(HWND hwnd) {
  if (Widget(hwnd)) return;
  if (!hwnd->parent) CreateTopLevel(hwnd);
  else CreateControl(hwnd);
}

void QtBackend::Impl::CreateTopLevel(HWND hwnd) {
  if (hwnd->kind == WindowKind::Dialog) {
    QWidget* ownerWidget = Widget(hwnd->owner);
    const DialogTemplate* dialogTemplate = hwnd->dialogTemplate;
    bool hasTitleBar = (hwnd->style & WS_CAPTION) == WS_CAPTION;
    auto* dialog = new qtbackend::TemplateDialog(ownerWidget, hasTitleBar);
    QFont font =
        dialogTemplate ? DialogFont(dialogTemplate->fontName, dialogTemplate->fontPoints) : DialogFont(nullptr, 8);
    dialog->setFont(font);
    baseUnits[hwnd] = BaseUnitsOf(font);
    dialog->setWindowModality(ownerWidget ? Qt::WindowModal : Qt::ApplicationModal);
    dialog->setWindowTitle(FromProgramText(hwnd->text));
    Map(hwnd, dialog);
    PlaceDialog(hwnd);
    return;
  }

  auto* frame = new qtbackend::FrameWindow(*this, hwnd);
  Qt::WindowFlags flags = Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint;
  if (hwnd->style & WS_SYSMENU) flags |= Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint;
  if (hwnd->style & WS_MINIMIZEBOX) flags |= Qt::WindowMinimizeButtonHint;
  if (hwnd->style & WS_MAXIMIZEBOX) flags |= Qt::WindowMaximizeButtonHint;
  frame->setWindowFlags(flags);
  frame->setWindowTitle(FromProgramText(hwnd->text));
  frame->setAccessibleName(FromProgramText(hwnd->text));
  if (hwnd->icon && hwnd->icon->image) {
    QIcon icon = WindowIconOfImage(hwnd->icon->image);
    frame->setWindowIcon(icon);
  }
  if (hwnd->x != CW_USEDEFAULT && hwnd->y != CW_USEDEFAULT) frame->move(hwnd->x, hwnd->y);
  Map(hwnd, frame);
  if (!mainWindow && hwnd->kind == WindowKind::Registered) {
    mainWindow = hwnd;
    // Message boxes and dialogs carry the program's icon as well.
    if (!frame->windowIcon().isNull()) QApplication::setWindowIcon(frame->windowIcon());
    MenusChanged();
  }
  FitMainWindow();
}

void QtBackend::Impl::CreateControl(HWND hwnd) {
  QWidget* parentWidget = Widget(hwnd->parent);
  if (!parentWidget) return;
  bool inDialog = TopLevelOfWindow(hwnd)->kind == WindowKind::Dialog;
  QWidget* widget = nullptr;

  switch (hwnd->kind) {
    case WindowKind::Button:
      if (IsGroupBox(hwnd)) {
        auto* group = new QGroupBox(parentWidget);
        group->setFocusPolicy(Qt::NoFocus);
        widget = group;
      } else if (IsCheckBox(hwnd)) {
        widget = new QCheckBox(parentWidget);
      } else if (IsRadioButton(hwnd)) {
        auto* radio = new QRadioButton(parentWidget);
        // The core unchecks the group. The button stays auto-exclusive, which is what
        // makes Qt report it as a radio button to screen readers, but it joins a
        // non-exclusive button group of its own group: Qt then neither unchecks the
        // other radio buttons of the dialog (all of them are its siblings) nor refuses
        // to uncheck the button when the core does.
        radio->setAutoExclusive(true);
        RadioGroupOf(hwnd, parentWidget)->addButton(radio);
        widget = radio;
      } else {
        auto* push = new QPushButton(parentWidget);
        // In a dialog the default look follows the focused push button and returns
        // to the default push button, as the classic dialog manager draws it.
        push->setAutoDefault(inDialog);
        push->setDefault(inDialog && IsDefaultPushButton(hwnd));
        widget = push;
      }
      if (!IsGroupBox(hwnd)) widget->setFocusPolicy(Qt::TabFocus);
      break;

    case WindowKind::Static: {
      auto* label = new QLabel(parentWidget);
      label->setTextFormat(Qt::PlainText);
      label->setFocusPolicy(Qt::NoFocus);
      if (!IsStaticIcon(hwnd)) {
        label->setWordWrap(true);
        Qt::Alignment horizontal = Qt::AlignLeft;
        if ((hwnd->style & SS_TYPEMASK) == SS_CENTER) horizontal = Qt::AlignHCenter;
        label->setAlignment(horizontal | Qt::AlignTop);
      } else {
        label->setAlignment(Qt::AlignLeft | Qt::AlignTop);
      }
      widget = label;
      break;
    }

    case WindowKind::Edit: {
      auto* edit = new QLineEdit(parentWidget);
      edit->setFrame((hwnd->style & WS_BORDER) != 0);
      edit->setFocusPolicy(Qt::StrongFocus);
      QObject::connect(edit, &QLineEdit::textEdited, &router, [this, edit](const QString& text) {
        HWND window = Window(edit);
        if (!window) return;
        InputEditText(window, ToProgramText(text));
      });
      widget = edit;
      break;
    }

    default: widget = new QWidget(parentWidget); break;
  }

  Map(hwnd, widget);
  if (IsGroupBox(hwnd)) widget->lower();  // a frame behind the controls it surrounds
  widget->setEnabled(hwnd->enabled);
  ApplyText(hwnd);
  ApplyCheck(hwnd);
  if (auto* button = qobject_cast<QAbstractButton*>(widget); button && !IsGroupBox(hwnd)) ForwardActions(button);
  PlaceControl(hwnd);
  widget->setVisible(hwnd->visible);
  if (TopLevelOfWindow(hwnd) == mainWindow) {
    FitMainWindow();
    ApplyMainWindowText();
  }
}

// --- Geometry ----------------------------------------------------------------------

void QtBackend::Impl::PlaceControl(HWND hwnd) {
  QWidget* widget = Widget(hwnd);
  if (!widget) return;
  HWND top = TopLevelOfWindow(hwnd);
  QRect rect(hwnd->x, hwnd->y, hwnd->width, hwnd->height);
  double imageScale = 1.0;
  if (hwnd->dialogUnits) {
    auto it = baseUnits.find(top);
    DialogBaseUnits base = it != baseUnits.end() ? it->second : BaseUnitsOf(widget->font());
    // A dialog widened for its texts moves each edge right by the room the texts
    // left of it needed.
    const int left = DialogUnitsToPixelsX(hwnd->x, base) + WideningAt(top, hwnd->x);
    const int right = DialogUnitsToPixelsX(hwnd->x, base) + DialogUnitsToPixelsX(hwnd->width, base) +
                      WideningAt(top, hwnd->x + hwnd->width);
    rect = QRect(left, DialogUnitsToPixelsY(hwnd->y, base), right - left, DialogUnitsToPixelsY(hwnd->height, base));
    imageScale = std::max(1.0, base.y / kClassicFontHeight);
  }
  if (auto* dialog = qobject_cast<qtbackend::TemplateDialog*>(Widget(top)); dialog && dialog->DrawsFrame())
    rect.translate(qtbackend::TemplateDialog::kFrameWidth, qtbackend::TemplateDialog::kFrameWidth);

  if (IsStaticIcon(hwnd)) {
    // An icon control takes the size of its icon.
    const ImageResource* image = hwnd->icon ? hwnd->icon->image : nullptr;
    QSize size = image ? QSize(image->width, image->height) : QSize(32, 32);
    size = QSize(qRound(size.width() * imageScale), qRound(size.height() * imageScale));
    rect.setSize(size);
    if (auto* label = qobject_cast<QLabel*>(widget)) label->setPixmap(RenderImage(image, size));
  }
  widget->setGeometry(rect);
}

void QtBackend::Impl::PlaceDialog(HWND dialog) {
  auto* widget = qobject_cast<qtbackend::TemplateDialog*>(Widget(dialog));
  if (!widget) return;
  DialogBaseUnits base = baseUnits[dialog];
  QSize client(DialogUnitsToPixelsX(dialog->width, base) + WideningAt(dialog, dialog->width),
               DialogUnitsToPixelsY(dialog->height, base));
  if (widget->DrawsFrame())
    client += QSize(2 * qtbackend::TemplateDialog::kFrameWidth, 2 * qtbackend::TemplateDialog::kFrameWidth);
  widget->setFixedSize(client);

  // The template's position counts from the owner's client area.
  QWidget* ownerWidget = Widget(dialog->owner);
  QScreen* screen = ownerWidget && ownerWidget->screen() ? ownerWidget->screen() : QGuiApplication::primaryScreen();
  QRect available = screen ? screen->availableGeometry() : QRect(0, 0, 1024, 768);
  QPoint origin = ownerWidget ? ownerWidget->mapToGlobal(QPoint(0, 0)) : available.topLeft();
  QPoint position = origin + QPoint(DialogUnitsToPixelsX(dialog->x, base), DialogUnitsToPixelsY(dialog->y, base));
  // Keep the whole dialog on the screen.
  position.setX(std::max(available.left(), std::min(position.x(), available.right() + 1 - client.width())));
  position.setY(std::max(available.top(), std::min(position.y(), available.bottom() + 1 - client.height())));
  widget->move(position);
}

void QtBackend::Impl::FitMainWindow() {
  QWidget* frame = Widget(mainWindow);
  if (!frame) return;
  // The client area the program's controls span, as the model places them.
  QRect children;
  for (HWND child : mainWindow->children)
    if (Widget(child)) children |= QRect(child->x, child->y, child->width, child->height);
  QSize client = children.isValid()
                     ? QSize(children.right() + 1, children.bottom() + 1)
                     : QSize(mainWindow->width - kClassicFrameWidth, mainWindow->height - kClassicFrameHeight);
  if (client.width() <= 0 || client.height() <= 0) return;
  // The window widens, never narrows, to the widest title it has had, so that a
  // window manager has room for the whole clock beside its buttons; the controls
  // that reach the right edge (a button as wide as the window) widen with it, the
  // height stays.
  widestTitle = std::max(widestTitle, TitleWidth(frame->windowTitle()));
  int width = std::max(client.width(), widestTitle);
  for (HWND child : mainWindow->children) {
    QWidget* widget = Widget(child);
    if (!widget || child->x + child->width != client.width()) continue;
    QRect geometry = widget->geometry();
    geometry.setWidth(width - child->x);
    widget->setGeometry(geometry);
  }
  client.setWidth(width);
  if (mainWindow->style & WS_THICKFRAME) frame->resize(client);
  else frame->setFixedSize(client);
}

// The width a window needs for `title` in its title bar: the text in the title font
// and room for a window manager's icon and buttons on either side. Some show as many
// as six (menu, roll-up, full screen, raise, minimise, close), each about as wide as
// the bar is high.
int QtBackend::Impl::TitleWidth(const QString& title) const {
  // Looking the title font up asks fontconfig anew each time, which cost the idle
  // clock most of its minute's work; the metrics are kept until the fonts change.
  if (!titleMetrics) {
    QFont font = QFontDatabase::systemFont(QFontDatabase::TitleFont);
    font.setBold(true);  // many window managers draw the title bold
    titleMetrics = std::make_unique<QFontMetrics>(font);
    titleWidestDigit = QLatin1Char('0');
    for (char digit = '1'; digit <= '9'; ++digit)
      if (titleMetrics->horizontalAdvance(QLatin1Char(digit)) > titleMetrics->horizontalAdvance(titleWidestDigit))
        titleWidestDigit = QLatin1Char(digit);
    titleMeasured.clear();
  }
  // Each minute's title differs from the last in its digits alone. Measured with every
  // digit the font's widest, a title is as wide as any title of its day, and the text
  // is laid out once a day instead of every minute: laying it out was a ninth of
  // what the idle clock did in a minute.
  QString shape = title.trimmed();
  for (QChar& c : shape)
    if (c >= QLatin1Char('0') && c <= QLatin1Char('9')) c = titleWidestDigit;
  if (shape == titleMeasured && !shape.isEmpty()) return titleMeasuredWidth;
  const QFontMetrics& metrics = *titleMetrics;
  int text = metrics.horizontalAdvance(shape);
  constexpr int kTitleBarButtons = 6;
  int bar = metrics.height() + 8;
  titleMeasured = shape;
  titleMeasuredWidth = text == 0 ? 0 : text + kTitleBarButtons * bar;
  return titleMeasuredWidth;
}

// --- State -------------------------------------------------------------------------

MainWindowResource QtBackend::Impl::MainWindowRecord() const {
  if (!mainWindow || !mainWindow->instance) return {};
  return mainWindow->instance->mainWindow;
}

HWND QtBackend::Impl::MainButton() const {
  const int id = MainWindowRecord().buttonId;
  if (id == 0) return nullptr;
  for (HWND child : mainWindow->children)
    if (child->kind == WindowKind::Button && child->id == id) return child;
  return nullptr;
}

void QtBackend::Impl::ApplyMainWindowText() {
  QWidget* frame = Widget(mainWindow);
  if (!frame) return;
  QString title = FromProgramText(mainWindow->text);
  // Sent at once, and without a PropertyNotify of the program's own coming back: the
  // idle clock's new title each minute then wakes it once.
  quietTitle.Set(frame, title);
  frame->setAccessibleName(title);
  FitMainWindow();
  // The title is the clock; a screen reader reads it with the window's button.
  if (QWidget* button = Widget(MainButton())) button->setAccessibleDescription(title.trimmed());
  UpdateTray();
}

void QtBackend::Impl::ApplyText(HWND hwnd) {
  QWidget* widget = Widget(hwnd);
  if (!widget) return;
  QString text = FromProgramText(hwnd->text);
  if (widget->isWindow()) {
    if (hwnd == mainWindow) {
      ApplyMainWindowText();
    } else {
      widget->setWindowTitle(text);
      if (!text.isEmpty()) widget->setAccessibleName(text);
    }
    return;
  }
  if (auto* group = qobject_cast<QGroupBox*>(widget)) {
    group->setTitle(text);
    if (!text.isEmpty()) group->setAccessibleName(WithoutMnemonic(text));
  } else if (auto* button = qobject_cast<QAbstractButton*>(widget)) {
    button->setText(text);
    button->setAccessibleName(WithoutMnemonic(text));
    if (hwnd == MainButton()) UpdateTray();
  } else if (auto* edit = qobject_cast<QLineEdit*>(widget)) {
    if (edit->text() != text) edit->setText(text);
  } else if (auto* label = qobject_cast<QLabel*>(widget)) {
    if (IsStaticIcon(hwnd)) {
      PlaceControl(hwnd);
      if (hwnd->icon && hwnd->icon->image) label->setAccessibleName(ReadableImageName(hwnd->icon->image->name));
      else label->setAccessibleName(ReadableImageName(hwnd->text.c_str()));
    } else {
      // A label with a buddy underlines its mnemonic; one without shows no markers.
      label->setText(label->buddy() ? text : WithoutMnemonic(text));
      label->setAccessibleName(WithoutMnemonic(text));
    }
  }
}

// A screen reader's actions on a button (AT-SPI's "Press", which Qt runs as
// animateClick, and "Toggle", which flips the check) reach the button itself, not the
// input filter that hands keys and clicks to the core: they become the core's click.
// Nothing else clicks or flips a button here, as the filter keeps keys and the mouse
// from it, and the core's own change of the check (ApplyCheck) is already what the
// core holds. A flipped check goes back at once, for the core to decide as on a
// click; that click waits for the action's call to return, since it may open a box.
void QtBackend::Impl::ForwardActions(QAbstractButton* button) {
  auto mapped = [this, button]() -> HWND {
    auto it = windows.find(button);
    return it != windows.end() ? it->second : nullptr;  // none once the control is destroyed
  };
  if (qobject_cast<QPushButton*>(button)) {
    QObject::connect(button, &QAbstractButton::clicked, button, [mapped] {
      if (HWND hwnd = mapped()) InputClick(hwnd);
    });
    return;
  }
  QObject::connect(button, &QAbstractButton::toggled, button, [this, button, mapped](bool checked) {
    HWND hwnd = mapped();
    if (!hwnd || checked == (hwnd->check != 0)) return;
    ApplyCheck(hwnd);
    QTimer::singleShot(0, button, [mapped] {
      if (HWND later = mapped()) InputClick(later);
    });
  });
}

void QtBackend::Impl::ApplyCheck(HWND hwnd) {
  auto* button = qobject_cast<QAbstractButton*>(Widget(hwnd));
  if (!button || qobject_cast<QPushButton*>(button)) return;
  button->setCheckable(true);
  button->setChecked(hwnd->check != 0);
}

void QtBackend::Impl::ApplyFocus(HWND hwnd) {
  HWND top = TopLevelOfWindow(hwnd);
  QWidget* topWidget = Widget(top);
  if (!topWidget) return;
  QWidget* target = Widget(top->focus);
  if (!target) target = topWidget;
  movingFocus = true;
  target->setFocus(Qt::OtherFocusReason);
  movingFocus = false;
}

// Qt drops its focus from a control that is disabled and does not bring it back when
// the control is enabled again: a button greyed while the program is busy would
// then be focused for the core but deaf to Space. A re-enabled control that
// holds the core's focus takes Qt's focus back; the main window's button also takes
// it when nothing in its window has the focus, as after an announcement at start-up
// that greyed the button before the window was first activated.
void QtBackend::Impl::RestoreFocus(HWND hwnd) {
  if (!TakesFocus(hwnd) || !hwnd->visible) return;
  HWND top = TopLevelOfWindow(hwnd);
  QWidget* topWidget = Widget(top);
  if (!topWidget) return;
  if (top->focus == hwnd) {
    ApplyFocus(hwnd);
  } else if (top == mainWindow && (!Widget(top->focus) || !top->focus->enabled)) {
    InputFocus(hwnd);
  }
}

void QtBackend::Impl::ApplyVisible(HWND hwnd) {
  QWidget* widget = Widget(hwnd);
  if (!widget) return;
  if (hwnd->kind == WindowKind::Dialog && !hwnd->parent && !shownDialogs.count(hwnd)) return;  // DialogShown shows it
  widget->setVisible(hwnd->visible);
  if (hwnd->visible && widget->isWindow()) widget->activateWindow();
  if (hwnd == mainWindow) {
    if (hwnd->visible) trayAvailable = -1;  // a window shown again asks the desktop afresh
    UpdateTray();
  }
}

void QtBackend::Impl::ApplyMinimized(HWND hwnd) {
  QWidget* widget = Widget(hwnd);
  if (!widget || !widget->isWindow()) return;
  if (hwnd->minimized && !widget->isMinimized()) widget->showMinimized();
  else if (!hwnd->minimized && widget->isMinimized()) widget->showNormal();
}

// Accessible names for every control, buddies for the labels of edit boxes, and the
// dialog's own name, once all its controls exist.
void QtBackend::Impl::DescribeDialogControls(HWND dialog) {
  const std::vector<HWND>& controls = dialog->children;
  QString firstText;
  for (size_t i = 0; i < controls.size(); ++i) {
    HWND control = controls[i];
    QWidget* widget = Widget(control);
    if (!widget) continue;
    if (IsTextStatic(control) && firstText.isEmpty()) firstText = WithoutMnemonic(FromProgramText(control->text));

    if (control->kind == WindowKind::Edit) {
      QString name;
      HWND previous = i > 0 ? controls[i - 1] : nullptr;
      if (IsTextStatic(previous) && !previous->text.empty()) {
        name = LabelName(previous);
        if (auto* label = qobject_cast<QLabel*>(Widget(previous))) {
          label->setBuddy(widget);
          ApplyText(previous);  // now with its mnemonic shown
        }
      } else if (HWND group = TitledGroupAround(dialog, control)) {
        name = LabelName(group);
        // A unit after the box ("min.") completes the name: "Intervals (minutes)".
        for (size_t j = i + 1; j < controls.size(); ++j) {
          HWND next = controls[j];
          if (next->kind == WindowKind::Edit || !Contains(group, next)) break;
          if (IsTextStatic(next) && !next->text.empty()) {
            name += QStringLiteral(" (") + SpokenUnit(LabelName(next)) + QLatin1Char(')');
            break;
          }
        }
      }
      if (!name.isEmpty()) widget->setAccessibleName(name);
    } else if (IsControlButton(control)) {
      QString text = WithoutMnemonic(FromProgramText(control->text));
      // "+" and "-" say what they do to the value they step: their group's
      // ("Increase interval"), or outside a titled group, the box's they follow
      // ("Increase alarm").
      if (!HasLetterOrDigit(text)) {
        QString value;
        if (HWND group = TitledGroupAround(dialog, control)) value = LabelName(group);
        else if (HWND label = LabelOfSteppedBox(controls, i)) value = LabelName(label);
        QString name = value.isEmpty() ? QString() : StepButtonName(text, value);
        if (!name.isEmpty()) {
          widget->setAccessibleName(name);
          widget->setAccessibleDescription(value);
        }
      }
    } else if (control->kind == WindowKind::Button && IsGroupBox(control) && control->text.empty()) {
      // A frame without a title is named after the first text inside it.
      for (HWND inner : controls) {
        if (inner == control || !Contains(control, inner) || inner->text.empty()) continue;
        if (!IsTextStatic(inner) && !IsControlButton(inner)) continue;
        widget->setAccessibleName(WithoutMnemonic(FromProgramText(inner->text)).section(QLatin1Char('\n'), 0, 0));
        break;
      }
    }
  }
  if (QWidget* widget = Widget(dialog)) {
    QString caption = FromProgramText(dialog->text);
    widget->setAccessibleName(caption.isEmpty() ? firstText : caption);
  }
}

// --- Room for the texts --------------------------------------------------------------

namespace {

// The pixels a control's text needs across, for the control's kind: one line for
// buttons, check boxes, radio buttons, group box titles and statics one line high;
// for a taller static, the least width at which its wrapped lines fit its height.
// 0 for controls without text (edit boxes, icons, frames without a title).
int TextWidthNeeded(HWND control, QWidget* widget, int height) {
  if (!widget || control->text.empty() || control->kind == WindowKind::Edit || IsStaticIcon(control)) return 0;
  const QString text = WithoutMnemonic(FromProgramText(control->text));
  const QFontMetrics metrics(widget->font());
  QStyle* style = widget->style();
  if (control->kind == WindowKind::Button) {
    int line = metrics.horizontalAdvance(text);
    if (IsGroupBox(control)) return line + 2 * metrics.averageCharWidth() + 4;
    if (IsCheckBox(control))
      return line + style->pixelMetric(QStyle::PM_IndicatorWidth, nullptr, widget) +
             style->pixelMetric(QStyle::PM_CheckBoxLabelSpacing, nullptr, widget) + 2;
    if (IsRadioButton(control))
      return line + style->pixelMetric(QStyle::PM_ExclusiveIndicatorWidth, nullptr, widget) +
             style->pixelMetric(QStyle::PM_RadioButtonLabelSpacing, nullptr, widget) + 2;
    return line + 2 * style->pixelMetric(QStyle::PM_ButtonMargin, nullptr, widget) + 4;
  }
  // A label lays its text out in fractions of a pixel and wraps a line that would
  // reach its edge: it is given half a character more than the text's rounded width.
  const int slack = (metrics.averageCharWidth() + 1) / 2;
  const int lines = std::max(1, height / std::max(1, metrics.lineSpacing()));
  int widest = 0;
  for (const QString& line : text.split(QLatin1Char('\n'))) widest = std::max(widest, metrics.horizontalAdvance(line));
  if (lines <= 1) return widest + slack;
  // Wrapped: the narrowest width, found by halving, at which the lines fit.
  auto fits = [&](int width) {
    return metrics.boundingRect(QRect(0, 0, width, 1 << 20), Qt::TextWordWrap | Qt::AlignLeft, text).height() <= height;
  };
  int low = 1, high = std::max(1, widest);
  if (!fits(high)) return high + slack;
  while (low < high) {
    const int middle = (low + high) / 2;
    if (fits(middle)) high = middle;
    else low = middle + 1;
  }
  return high + slack;
}

}  // namespace

// A translated text may need more room than its control has. The control then widens
// by what it lacks, and every control to the right of it (starting at or past its
// right edge, in any row) moves right by as much, so that the dialog grows by the
// room its widest row of texts needs and its layout otherwise stays the template's.
void QtBackend::Impl::WidenForTexts(HWND dialog) {
  widening.erase(dialog);
  auto it = baseUnits.find(dialog);
  if (it == baseUnits.end()) return;
  const DialogBaseUnits base = it->second;
  std::vector<HWND> controls(dialog->children.begin(), dialog->children.end());
  std::sort(controls.begin(), controls.end(), [](HWND a, HWND b) { return a->x + a->width < b->x + b->width; });
  std::vector<std::pair<int, int>> steps;  // (right edge, shift from there on), as found
  auto shiftAt = [&steps](int x) {
    int shift = 0;
    for (const auto& step : steps)
      if (step.first <= x) shift = std::max(shift, step.second);
    return shift;
  };
  for (HWND control : controls) {
    // A template's own text keeps the template's layout: only the translations widen.
    if (!control->dialogUnits || (control->controlTemplate && control->text == control->controlTemplate->text))
      continue;
    const int width = DialogUnitsToPixelsX(control->width, base);
    const int lacking = TextWidthNeeded(control, Widget(control), DialogUnitsToPixelsY(control->height, base)) - width;
    if (lacking <= 0) continue;
    steps.emplace_back(control->x + control->width, shiftAt(control->x) + lacking);
  }
  if (steps.empty()) return;
  // As a step function of the position: from each edge on, the most any edge before it asks.
  std::sort(steps.begin(), steps.end());
  int most = 0;
  for (auto& step : steps) step.second = most = std::max(most, step.second);
  widening[dialog] = std::move(steps);
}

int QtBackend::Impl::WideningAt(HWND dialog, int x) const {
  auto it = widening.find(dialog);
  if (it == widening.end()) return 0;
  int shift = 0;
  for (const auto& step : it->second)
    if (step.first <= x) shift = step.second;
  return shift;
}

// --- Backend callbacks ---------------------------------------------------------------

void QtBackend::WindowCreated(HWND hwnd) { impl_->CreateView(hwnd); }

void QtBackend::WindowChanged(HWND hwnd, WindowChange change) {
  Impl& impl = *impl_;
  if (change == WindowChange::Focus) {
    impl.ApplyFocus(hwnd);
    return;
  }
  QWidget* widget = impl.Widget(hwnd);
  if (!widget) {
    if (change == WindowChange::Menu) impl.MenusChanged();
    return;
  }
  switch (change) {
    case WindowChange::Text: impl.ApplyText(hwnd); break;
    case WindowChange::Enabled:
      widget->setEnabled(hwnd->enabled);
      if (hwnd->enabled) impl.RestoreFocus(hwnd);
      break;
    case WindowChange::Check: impl.ApplyCheck(hwnd); break;
    case WindowChange::Visible: impl.ApplyVisible(hwnd); break;
    case WindowChange::Menu: impl.MenusChanged(); break;
    case WindowChange::Minimized: impl.ApplyMinimized(hwnd); break;
    case WindowChange::Focus: break;
  }
}

void QtBackend::WindowDestroyed(HWND hwnd) {
  Impl& impl = *impl_;
  QPointer<QWidget> widget = impl.Widget(hwnd);
  bool wasMain = hwnd == impl.mainWindow;
  impl.Unmap(hwnd);
  if (wasMain) {
    impl.DeleteMenus();
    impl.mainWindow = nullptr;
    impl.widestTitle = 0;
  }
  if (!widget) return;
  // Late deletion: the core may destroy a window while Qt is inside one of its
  // event handlers.
  widget->hide();
  widget->deleteLater();
}

void QtBackend::DialogShown(HWND dialog) {
  Impl& impl = *impl_;
  impl.CreateView(dialog);
  auto* widget = impl.Widget(dialog);
  if (!widget) return;
  // Bring every control up to date, whether or not the core announced each change.
  for (HWND control : dialog->children) {
    impl.CreateView(control);
    if (QWidget* controlWidget = impl.Widget(control)) {
      controlWidget->setEnabled(control->enabled);
      impl.ApplyText(control);
      impl.ApplyCheck(control);
    }
  }
  impl.DescribeDialogControls(dialog);
  impl.WidenForTexts(dialog);
  for (HWND control : dialog->children) impl.PlaceControl(control);
  widget->setWindowTitle(FromProgramText(dialog->text));
  impl.shownDialogs.insert(dialog);
  impl.PlaceDialog(dialog);
  widget->show();
  widget->activateWindow();
  impl.ApplyFocus(dialog);
}
