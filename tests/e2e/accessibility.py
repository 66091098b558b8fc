#!/usr/bin/python3
"""What a screen reader finds of the running clock over AT-SPI, and what the keys do.

Run by accessibility.sh with the private session bus, the accessibility bus and the
clock's display in the environment. Each command prints what it found and exits with
status 1 on the first thing that is wrong:

  idle SECONDS          waits until the speak button is enabled (no announcement
                        under way) and has the keyboard focus
  busy SECONDS          waits until the speak button is greyed (an announcement runs)
  main TITLE            checks the main window: a frame named TITLE holding the speak
                        button, named and focused
  dialogs               walks the context menu with the keyboard and checks what each
                        entry tells a screen reader as it takes the focus; opens the
                        Options, About and Author dialogs from the menu and checks each:
                        roles, names, states, state changes and the mnemonics of
                        Options; closes each again; uses the Options dialog by the
                        controls' accessible actions alone
  interface LANGUAGE FOLDER
                        reads the context menu, the Options dialog, the message of
                        a WAV file that does not exist and the About box, and checks
                        that they show the translations of the catalogue
                        FOLDER/hourherald_LANGUAGE.ts and no English text ("en": the
                        English texts themselves)
"""

import re
import subprocess
import sys
import time

import pyatspi
from gi.repository import GLib

APP_NAME = "HourHerald"
QUESTION = "What's the time?"


class Failure(Exception):
    pass


def fail(message):
    raise Failure(message)


def keys(*names):
    """Presses keys in the window that has the input focus, as a user would."""
    for name in names:
        subprocess.run(["xdotool", "key", "--clearmodifiers", name], check=True)
        pump(0.25)


# AT-SPI events arrive through GLib's main loop; running it for a while delivers them.
events = []


def pump(seconds):
    context = GLib.MainContext.default()
    end = time.monotonic() + seconds
    while time.monotonic() < end:
        if not context.iteration(False):
            time.sleep(0.01)


def on_event(event):
    try:
        name = event.source.name
    except Exception:  # the object may be gone already
        name = None
    events.append((event.type, name, event.detail1))


# What a screen reader is told takes the focus: role, name and the role of its parent.
focused = []


def on_focus(event):
    if event.detail1 != 1:
        return
    try:
        source = event.source
        parent = source.parent
        focused.append((source.getRoleName(), source.name, parent.getRoleName() if parent else None))
    except Exception:  # the object may be gone already
        pass


def state_names(accessible):
    return {pyatspi.stateToString(s) for s in accessible.getState().getStates()}


def the_app():
    desktop = pyatspi.Registry.getDesktop(0)
    for app in desktop:
        if app is not None and app.name == APP_NAME:
            return app
    return None


def wait_for(what, seconds, probe):
    """Polls probe() until it gives something true; fails with `what` after `seconds`."""
    end = time.monotonic() + seconds
    while True:
        try:
            found = probe()
        except Exception:  # objects come and go while windows open and close
            found = None
        if found:
            return found
        if time.monotonic() > end:
            fail(f"{what} within {seconds} s")
        pump(0.1)


def windows(role):
    app = the_app()
    return [w for w in app if w is not None and w.getRoleName() == role] if app else []


def main_frame():
    frames = windows("frame")
    return frames[0] if len(frames) == 1 else None


def speak_button():
    frame = main_frame()
    if frame is None:
        return None
    buttons = [c for c in frame if c.getRoleName() == "push button"]
    return buttons[0] if len(buttons) == 1 else None


def dialog_named(name):
    for dialog in windows("dialog"):
        if dialog.name == name:
            return dialog
    return None


def controls(dialog):
    return [dialog.getChildAtIndex(i) for i in range(dialog.childCount)]


def cmd_idle(seconds):
    def ready():
        button = speak_button()
        return button is not None and {"enabled", "focused"} <= state_names(button)

    wait_for("the speak button was not enabled and focused", float(seconds), ready)
    print("speak button enabled and focused")


def cmd_busy(seconds):
    def greyed():
        button = speak_button()
        return button is not None and "enabled" not in state_names(button)

    wait_for("the speak button was not greyed", float(seconds), greyed)
    print("speak button greyed")


def cmd_main(title):
    frame = wait_for("no frame of the clock", 10, main_frame)
    print(f"frame {frame.name!r}")
    if frame.name != title:
        fail(f"the main window is named {frame.name!r}, not its title {title!r}")
    button = wait_for("no single push button in the main window", 5, speak_button)
    print(f"push button {button.name!r}, description {button.description!r}, states {sorted(state_names(button))}")
    if button.name != QUESTION:
        fail(f"the speak button is named {button.name!r}")
    if title.strip() not in button.description:
        fail("the speak button's description does not tell the time of the title")


def check_no_unnamed_button(dialog):
    for c in controls(dialog):
        if c.getRoleName() == "push button" and not c.name.strip():
            fail(f"an unnamed push button in {dialog.name!r}")


def checked_names(dialog):
    return sorted(c.name for c in controls(dialog)
                  if c.getRoleName() in ("check box", "radio button") and "checked" in state_names(c))


def focused_name(dialog):
    for c in controls(dialog):
        if "focused" in state_names(c):
            return c.name
    return None


def open_from_menu(*menu_keys, name):
    keys("shift+F10", *menu_keys)
    return wait_for(f"the {name!r} dialog did not open", 10, lambda: dialog_named(name))


def check_options():
    dialog = open_from_menu("o", name="Options")
    pump(0.5)
    kids = controls(dialog)
    for c in kids:
        print(f"  {c.getRoleName():13} {c.name!r} {sorted(state_names(c) & {'checked', 'enabled', 'focused'})}")
    radios = [c.name for c in kids if c.getRoleName() == "radio button"]
    boxes = [c.name for c in kids if c.getRoleName() == "check box"]
    if len(radios) != 7:
        fail(f"{len(radios)} radio buttons, not 7: {radios}")
    if len(boxes) != 5:
        fail(f"{len(boxes)} check boxes, not 5: {boxes}")
    check_no_unnamed_button(dialog)
    names = {c.name for c in kids if c.getRoleName() == "push button"}
    for expected in ("Decrease interval", "Increase interval", "Select...", "OK"):
        if expected not in names:
            fail(f"no push button named {expected!r}: {sorted(names)}")
    if focused_name(dialog) != "Alarm clock enabled":
        fail(f"the dialog opened with the focus on {focused_name(dialog)!r}")

    # A state change is announced: ticking the alarm enables its controls.
    time_box = next(c for c in kids if c.getRoleName() == "text" and c.name == "Time")
    if "enabled" in state_names(time_box):
        fail("the time box is enabled while the alarm is off")
    events.clear()
    keys("alt+c")
    pump(1.0)
    print(f"  events after Alt+C: {events}")
    if ("object:state-changed:checked", "Alarm clock enabled", 1) not in events:
        fail("no checked state change was announced for \"Alarm clock enabled\"")
    if not any(t in ("object:state-changed:enabled", "object:state-changed:sensitive") and n == "Time" and d == 1
               for t, n, d in events):
        fail("the time box's enabling was not announced")
    if "enabled" not in state_names(time_box):
        fail("the time box is still disabled with the alarm on")
    keys("alt+c")  # back off, as it was

    # The mnemonics that two controls share move the focus, never change a setting.
    before = checked_names(dialog)
    seen = []
    for key in ("alt+i", "alt+i", "alt+m", "alt+m"):
        keys(key)
        seen.append(focused_name(dialog))
    print(f"  focus after Alt+I, Alt+I, Alt+M, Alt+M: {seen}")
    # From "Don't say ..." on, Alt+M reaches "No message ..." before the group's first box.
    if seen != ["Intervals (minutes)", 'Don\'t say "it is", "il est" etc.', "No message on WAV error",
                "Display current date"]:
        fail(f"the shared mnemonics moved the focus to {seen}")
    if checked_names(dialog) != before:
        fail(f"a shared mnemonic changed a setting: {before} became {checked_names(dialog)}")

    # Tab reaches every control: each group of radio buttons once, at its checked
    # button, and the interval's "-" and "+", round to the alarm check box again.
    keys("alt+c", "alt+c")  # the focus back on the alarm check box, which stays off
    walk = []
    for _ in range(20):
        keys("Tab")
        now = next((c for c in controls(dialog) if "focused" in state_names(c)), None)
        if now is None:
            fail(f"Tab left nothing focused after {walk}")
        walk.append((now.getRoleName(), now.name, "checked" in state_names(now)))
        if now.name == "Alarm clock enabled":
            break
    print(f"  Tab walk: {walk}")
    walked_radios = [(name, checked) for role, name, checked in walk if role == "radio button"]
    if len(walked_radios) != 2 or not all(checked for _, checked in walked_radios):
        fail(f"Tab did not reach each radio group once at its checked button: {walked_radios}")
    if sorted(name.endswith("-hour display") for name, _ in walked_radios) != [False, True]:
        fail(f"Tab did not reach both the language and the style buttons: {walked_radios}")
    walked_names = [name for _, name, _ in walk]
    for expected in ("Decrease interval", "Increase interval"):
        if expected not in walked_names:
            fail(f"Tab never reached {expected!r}: {walked_names}")

    # Up and Down in the interval box step it.
    keys("alt+i")
    interval = next(c for c in controls(dialog) if c.getRoleName() == "text" and c.name == "Intervals (minutes)")
    before_up = interval.queryText().getText(0, -1)
    keys("Up")
    after_up = interval.queryText().getText(0, -1)
    keys("Down")
    after_down = interval.queryText().getText(0, -1)
    print(f"  interval box: {before_up!r}, Up: {after_up!r}, Down: {after_down!r}")
    if int(after_up) != min(int(before_up) + 1, 60) or after_down != before_up:
        fail(f"Up and Down in the interval box gave {after_up!r} and {after_down!r} from {before_up!r}")

    check_chooser(dialog)

    keys("Return")  # OK
    wait_for("the Options dialog did not close on Enter", 10, lambda: dialog_named("Options") is None)


def do_action(dialog, role, name):
    """Runs the first action of the control (its press or toggle), as a screen reader
    activates it; returns the action's name."""
    control = next((c for c in controls(dialog) if c.getRoleName() == role and c.name == name), None)
    if control is None:
        fail(f"no {role} named {name!r}")
    action = control.queryAction()
    if action.nActions < 1:
        fail(f"the {role} {name!r} offers no action")
    first = action.getName(0)
    action.doAction(0)
    return first


def check_actions():
    """The Options dialog's controls work from their accessible actions alone: the check
    box's toggle reaches the dialog (its time box follows), "+" and "-" step the
    interval, and OK's press saves and closes the dialog."""
    dialog = open_from_menu("o", name="Options")
    pump(0.5)

    def time_enabled():
        box = next(c for c in controls(dialog) if c.getRoleName() == "text" and c.name == "Time")
        return "enabled" in state_names(box)

    def interval():
        box = next(c for c in controls(dialog) if c.getRoleName() == "text" and c.name == "Intervals (minutes)")
        return box.queryText().getText(0, -1)

    before = time_enabled()
    toggled = do_action(dialog, "check box", "Alarm clock enabled")
    wait_for(f"the check box's {toggled!r} action did not reach the dialog", 5, lambda: time_enabled() != before)
    do_action(dialog, "check box", "Alarm clock enabled")
    wait_for("the check box's second action did not reach the dialog", 5, lambda: time_enabled() == before)

    start = interval()
    pressed = do_action(dialog, "push button", "Increase interval")
    wait_for(f"the {pressed!r} action of \"Increase interval\" did not step {start!r}", 5,
             lambda: interval() == str(min(int(start) + 1, 60)))
    do_action(dialog, "push button", "Decrease interval")
    wait_for(f"the action of \"Decrease interval\" did not step back to {start!r}", 5, lambda: interval() == start)
    print(f"  actions: {toggled!r} on the check box, {pressed!r} on the buttons; interval {start!r} stepped and back")

    do_action(dialog, "push button", "OK")
    wait_for("the Options dialog did not close on OK's press action", 10, lambda: dialog_named("Options") is None)


def frame_on_screen(window):
    """Whether the window manager's frame of X window `window` lies whole on the screen."""
    info = subprocess.run(["xwininfo", "-id", window], capture_output=True, text=True, check=True).stdout
    root = subprocess.run(["xwininfo", "-root"], capture_output=True, text=True, check=True).stdout

    def field(text, name):
        return int(next(line.split(":")[1] for line in text.splitlines() if line.strip().startswith(name)))

    x, y = field(info, "Absolute upper-left X"), field(info, "Absolute upper-left Y")
    width, height = field(info, "Width"), field(info, "Height")
    extents = subprocess.run(["xprop", "-id", window, "_NET_FRAME_EXTENTS"], capture_output=True, text=True).stdout
    left = right = top = bottom = 0
    if "=" in extents:
        left, right, top, bottom = (int(v) for v in extents.split("=")[1].split(","))
    frame = (x - left, y - top, x + width + right, y + height + bottom)
    print(f"  chooser frame {frame} on a screen of {field(root, 'Width')} x {field(root, 'Height')}")
    return frame[0] >= 0 and frame[1] >= 0 and frame[2] <= field(root, "Width") and frame[3] <= field(root, "Height")


def check_chooser(dialog):
    """The file chooser opens whole on the screen, and Cancel leaves the WAV-file box
    as the user typed it."""
    keys("alt+c", "alt+v")  # the alarm on, then its WAV-file box
    wave_box = next(c for c in controls(dialog) if c.getRoleName() == "text" and c.name == "WAV-file")
    subprocess.run(["xdotool", "key", "--clearmodifiers", "ctrl+a", "BackSpace"], check=True)
    subprocess.run(["xdotool", "type", "--clearmodifiers", "en_itis.wav"], check=True)
    pump(0.5)
    keys("Escape")  # as "Select...", without leaving the box
    wait_for("the file chooser did not open", 10, lambda: dialog_named("Select WAV-file"))
    pump(1.0)
    active = subprocess.run(["xdotool", "getactivewindow"], capture_output=True, text=True, check=True).stdout.strip()
    if not frame_on_screen(active):
        fail("the file chooser's window is not whole on the screen")
    keys("Escape")  # cancelled
    wait_for("the file chooser did not close", 10, lambda: dialog_named("Select WAV-file") is None)
    pump(0.5)
    text = wave_box.queryText().getText(0, -1)
    print(f"  WAV-file box after Cancel: {text!r}")
    if text != "en_itis.wav":
        fail(f"Cancel in the chooser left {text!r} in the WAV-file box")
    keys("alt+c")  # the alarm off again, as it was


def check_box(menu_keys, name):
    dialog = open_from_menu(*menu_keys, name=name)
    pump(0.5)
    kids = controls(dialog)
    for c in kids:
        print(f"  {c.getRoleName():13} {c.name!r}")
    check_no_unnamed_button(dialog)
    buttons = [c for c in kids if c.getRoleName() == "push button"]
    if not buttons or not any("focused" in state_names(c) for c in buttons):
        fail(f"no focused push button in {name!r} for Enter to press")
    keys("Return")
    wait_for(f"the {name!r} dialog did not close on Enter", 10, lambda: dialog_named(name) is None)


def check_alarms():
    """The Alarms dialog by keys alone, as a screen reader follows it: its summary reads
    every alarm, Add switches alarm 2 on, a day box edits it, Remove clears it again;
    Escape keeps the settings."""
    dialog = open_from_menu("l", name="Alarms")
    pump(0.5)
    kids = controls(dialog)
    for c in kids:
        print(f"  {c.getRoleName():13} {c.name!r} {sorted(state_names(c) & {'checked', 'focused'})}")
    check_no_unnamed_button(dialog)
    boxes = [c.name for c in kids if c.getRoleName() == "check box"]
    days = ["Monday", "Tuesday", "Wednesday", "Thursday", "Friday", "Saturday", "Sunday"]
    if boxes != ["Switched on"] + days:
        fail(f"the check boxes are {boxes}, not the switch and the seven days")
    names = {c.name for c in kids if c.getRoleName() == "push button"}
    for expected in ("Decrease alarm", "Increase alarm", "Select...", "Try", "Add", "Remove", "OK", "Cancel"):
        if expected not in names:
            fail(f"no push button named {expected!r}: {sorted(names)}")
    if focused_name(dialog) != "Alarm":
        fail(f"the Alarms dialog opens with the focus on {focused_name(dialog)!r}, not the alarm box")

    def summary():
        texts = [c.name for c in controls(dialog) if c.getRoleName() == "label" and "Alarm 1" in c.name]
        return texts[0] if texts else ""

    def line(number):
        return next((l for l in summary().split("\n") if l.startswith(f"Alarm {number}")), "")

    print(f"  summary: {summary()!r}")
    if line(2) != "Alarm 2: not set":
        fail(f"the summary reads {line(2)!r} for alarm 2")
    keys("alt+d")  # Add: alarm 2, on, at 12:00 every day
    wait_for(f"Add did not set alarm 2: {line(2)!r}", 5,
             lambda: line(2) == "Alarm 2, on: 12:00, every day, no file")
    if focused_name(dialog) != "Time":
        fail(f"after Add the focus is on {focused_name(dialog)!r}, not the time box")
    keys("alt+m")  # Monday off
    wait_for(f"Monday did not go off in the summary: {line(2)!r}", 5,
             lambda: line(2) == "Alarm 2, on: 12:00, Tue Wed Thu Fri Sat Sun, no file")
    keys("alt+e")  # Remove
    wait_for(f"Remove did not clear alarm 2: {line(2)!r}", 5, lambda: line(2) == "Alarm 2: not set")
    keys("Escape")
    wait_for("the Alarms dialog did not close on Escape", 10, lambda: dialog_named("Alarms") is None)


def pointer_out_of_the_way():
    """Moves the pointer to the screen's corner: a menu opened under it would give the
    entry beneath it the focus, as it does for a user's mouse."""
    subprocess.run(["xdotool", "mousemove", "100000", "100000"], check=True)


def check_menu():
    """A screen reader reads the menu from its focus events: every entry, the portraits
    too, must take the focus as a named menu item of a popup menu, in order."""
    entries = ["Options...", "More options...", "Alarms...", "About HourHerald...", "Orrin and Tavia", "Close"]
    pointer_out_of_the_way()
    focused.clear()
    keys("shift+F10")
    for _ in entries:  # the last Down wraps round to the first entry
        keys("Down")
    pump(0.5)
    print(f"  focus while the menu is open: {focused}")
    wrong = [f for f in focused if f[0] != "menu item" or f[2] != "popup menu"]
    if wrong:
        fail(f"the menu gave the focus to something a screen reader would not read as its entry: {wrong}")
    names = [name for _, name, _ in focused]
    if names != entries + entries[:1]:
        fail(f"walking the menu, a screen reader hears {names}, not {entries + entries[:1]}")
    focused.clear()
    keys("Escape")
    pump(0.5)
    if not focused or focused[-1][:2] != ("push button", QUESTION):
        fail(f"after Escape the focus went to {focused}, not back to the speak button")


def cmd_dialogs():
    pyatspi.Registry.registerEventListener(on_event, "object:state-changed")
    pyatspi.Registry.registerEventListener(on_focus, "object:state-changed:focused")
    print("Menu:")
    check_menu()
    print("Options:")
    check_options()
    print("Options by actions:")
    check_actions()
    print("Alarms:")
    pointer_out_of_the_way()
    check_alarms()
    print("About:")
    check_box(["a"], "About HourHerald")
    print("Author:")
    # The portraits, the entry above the menu's last one ("Close"); the box has no title
    # bar and is named by its text.
    check_box(["Up", "Up", "Return"], "You have just clicked on Orrin and Tavia!")
    cmd_idle(10)


def without_mnemonic(text):
    """The text as Qt names a control: "&&" an ampersand, any other "&" left out."""
    return text.replace("&&", "\0").replace("&", "").replace("\0", "&")


def load_catalogue(folder, language):
    """English text -> its translation as shown, from the catalogue's source file."""
    import os
    import xml.etree.ElementTree as ET
    if language == "en":
        return None
    name = f"hourherald_{language}.ts"
    if language == "ja" and not subprocess.run(["fc-list", ":lang=ja"], capture_output=True, text=True).stdout:
        name = "hourherald_ja_Latn.ts"  # the program shows romaji where no font has Japanese script
    pairs = {}
    for message in ET.parse(os.path.join(folder, name)).getroot().iter("message"):
        source = message.find("source").text or ""
        pairs[source] = message.find("translation").text or ""
    return pairs


def shown(text):
    """A text as a screen reader reads it in a dialog: no mnemonic marks (nor a mnemonic
    in parentheses, as Japanese gives one), "*" a line break."""
    return without_mnemonic(re.sub(r"\(&[^&]\)", "", text)).replace("*", "\n")


def menu_shown(text):
    """An entry of a menu as a screen reader reads it: Qt leaves out only the "&"."""
    return without_mnemonic(text)


def read_all(accessible, into):
    """The names and descriptions of an accessible and everything inside it."""
    try:
        for text in (accessible.name, accessible.description):
            if text:
                into.append(text)
        for i in range(accessible.childCount):
            read_all(accessible.getChildAtIndex(i), into)
    except Exception:  # an object gone meanwhile
        pass
    return into


def some_window(role, but=None):
    for window in windows(role):
        if window is not None and window != but:
            return window
    return None


def move_focus_to(dialog, name, key):
    """Presses `key` until the control named `name` has the focus, five times at most."""
    for _ in range(5):
        if focused_name(dialog) == name:
            return
        keys(key)
    if focused_name(dialog) != name:
        fail(f"{key} did not reach {name!r}: the focus went to {[f[1] for f in focused]}")


def cmd_interface(language, folder):
    pyatspi.Registry.registerEventListener(on_focus, "object:state-changed:focused")
    catalogue = load_catalogue(folder, language)

    def translation(english):
        return catalogue.get(english, english) if catalogue is not None else english

    def translated(english):
        return shown(translation(english))

    # Keys go to the main window once its button has the focus.
    cmd_idle(30)
    read = []
    # The context menu, entry by entry as a screen reader hears it.
    entries = [menu_shown(translation(t))
               for t in ("&Options...", "&More options...", "A&larms...", "&About HourHerald...", "Orrin and Tavia",
                         "&Close")]
    pointer_out_of_the_way()
    focused.clear()
    keys("shift+F10")
    for _ in entries:
        keys("Down")
    # On a busy machine the last entries' focus events may come late.
    wait_for("the menu's entries did not take the focus", 10, lambda: len(focused) >= len(entries))
    heard = [name for _, name, _ in focused]
    print(f"  menu: {heard}")
    if heard[:len(entries)] != entries:
        fail(f"the menu reads {heard}, not {entries}")
    read += heard
    keys("Escape")

    # Options, its first entry; then the message of a WAV file that does not exist.
    keys("shift+F10", "Return")
    options = wait_for("the Options dialog did not open", 10, lambda: some_window("dialog"))
    pump(0.5)
    if options.name != translated("Options"):
        fail(f"the Options dialog is named {options.name!r}, not {translated('Options')!r}")
    read_all(options, read)
    # The focus starts on the alarm's check box; Tab goes on to the time box, then
    # to the WAV-file box.
    alarm = translated("Alarm &clock enabled")
    wave = translated("WA&V-file")
    wait_for(f"the focus was not on {alarm!r}", 10, lambda: focused_name(options) == alarm)
    box = next(c for c in controls(options) if c.name == alarm)
    if "checked" not in state_names(box):
        keys("space")  # on, so that the WAV-file box takes input
    move_focus_to(options, wave, "Tab")
    subprocess.run(["xdotool", "type", "--delay", "50", "no-such-file.wav"], check=True)
    keys("Tab")
    box = wait_for("no message box about the missing file", 10, lambda: some_window("alert", options))
    pump(0.5)
    box_texts = read_all(box, [])
    print(f"  message box: {box_texts}")
    if not any(translated("File does not exist!") in t for t in box_texts):
        fail(f"the message box reads {box_texts}, not {translated('File does not exist!')!r}")
    read += box_texts
    keys("Return")
    wait_for("the message box did not close", 10, lambda: some_window("alert", options) is None)
    # OK refuses an alarm without its file: back to the alarm's check box (Shift+Tab,
    # past the emptied box, which says nothing a second time), off again, and OK.
    pump(0.5)
    move_focus_to(options, alarm, "shift+Tab")
    keys("space", "Return")
    wait_for("the Options dialog did not close", 10, lambda: some_window("dialog") is None)

    # About, the menu's fourth entry.
    pointer_out_of_the_way()
    keys("shift+F10", "Down", "Down", "Down", "Return")
    about = wait_for("the About box did not open", 10, lambda: some_window("dialog"))
    pump(0.5)
    if about.name != translated("About HourHerald"):
        fail(f"the About box is named {about.name!r}")
    read_all(about, read)
    keys("Return")
    wait_for("the About box did not close", 10, lambda: some_window("dialog") is None)

    for text in read:
        print(f"  read: {text!r}")
    if catalogue is None:
        return
    # No line a screen reader reads is an English line that the catalogue translates
    # into something else.
    english = {line for source in catalogue for line in shown(source).split("\n")}
    translations = {line for target in catalogue.values() for form in (shown(target), menu_shown(target))
                    for line in form.split("\n")}
    untranslated = english - translations - {""}
    found = sorted({line for text in read for line in text.split("\n") if line in untranslated})
    if found:
        fail(f"English text in the {language} interface: {found}")
    print(f"no English text among {len(read)} names read")


def main(argv):
    commands = {"idle": cmd_idle, "busy": cmd_busy, "main": cmd_main, "dialogs": cmd_dialogs,
                "interface": cmd_interface}
    if len(argv) < 2 or argv[1] not in commands:
        print(__doc__, file=sys.stderr)
        return 2
    try:
        commands[argv[1]](*argv[2:])
    except Failure as failure:
        print(f"FAIL: {failure}", file=sys.stderr)
        return 1
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
