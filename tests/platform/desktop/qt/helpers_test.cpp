// The measures, names and filters the Qt back end builds its widgets from.
#include <QFontDatabase>
#include <QIcon>
#include <QImage>
#include <QPixmap>
#include <QRegularExpression>

#include "platform/desktop/qt/qt_backend.h"
#include "resources/resources.h"
#include "tests/platform/desktop/qt/desktop_support.h"

namespace desktoptest {
namespace {

// Nearly all the tests below run a table of rows like this one through a single helper. They use
// EXPECT with the row's own input in the message, so one wrong row is reported by name and the
// rest still run.
struct UnitCase {
  int units;
  int base;
  int pixelsX;  // units * base / 4, rounded
  int pixelsY;  // units * base / 8, rounded
};

TEST(DialogUnits, ConvertWithTheClassicRounding) {
  // The rows pin rounding to the nearest pixel with halves going away from zero, also below zero.
  // 341 units at base 6 give 511.5 and so 512, while -3 units give -18 / 4 = -4.5 and so -5, and
  // -18 / 8 = -2.25 and so -2.
  const UnitCase cases[] = {
      {0, 6, 0, 0},       {4, 6, 6, 3},        {1, 6, 2, 1},  // 1.5 rounds up, 0.75 to 1
      {341, 6, 512, 256}, {135, 13, 439, 219}, {3, 7, 5, 3},  // 5.25 -> 5, 2.625 -> 3
      {-3, 6, -5, -2},    {18, 13, 59, 29},
  };
  for (const UnitCase& c : cases) {
    // Both directions get the same base, so the two results of a row differ only through the
    // divisor, 4 across and 8 down.
    DialogBaseUnits base{c.base, c.base};
    EXPECT_EQ(DialogUnitsToPixelsX(c.units, base), c.pixelsX) << c.units << " units at " << c.base;
    EXPECT_EQ(DialogUnitsToPixelsY(c.units, base), c.pixelsY) << c.units << " units at " << c.base;
  }
}

TEST(DialogUnits, BaseUnitsAreTheAverageLetterWidthAndTheFontHeight) {
  QFont font = DialogFont("MS Sans Serif", 8);
  QFontMetrics metrics(font);
  DialogBaseUnits base = BaseUnitsOf(font);
  EXPECT_EQ(base.y, metrics.height());
  // The average of the 52 letters lies between the narrowest and the widest of them.
  int narrowest = metrics.horizontalAdvance(QLatin1Char('i'));
  int widest = metrics.horizontalAdvance(QLatin1Char('W'));
  EXPECT_GE(base.x, narrowest);
  EXPECT_LE(base.x, widest);
  // Rounding the average moves it by at most half a pixel, which over 52 letters adds up to 26. If
  // the letters measure 300 pixels together, the average 5.77 becomes 6, and 6 * 52 - 300 = 12 is
  // within the limit.
  int exact = metrics.horizontalAdvance(QStringLiteral("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz"));
  EXPECT_LE(std::abs(base.x * 52 - exact), 26) << "rounded to the nearest pixel";
}

TEST(DialogFonts, TheClassicSansFontsBecomeTheDesktopsSansFont) {
  QFont desktop = QFontDatabase::systemFont(QFontDatabase::GeneralFont);
  for (const char* name : {"MS Sans Serif", "Helv", "MS Shell Dlg"}) {
    // The size is checked only as a lower bound, so the helper may enlarge the text but not shrink
    // it below what was asked.
    QFont font = DialogFont(name, 8);
    EXPECT_EQ(font.family(), desktop.family()) << name;
    EXPECT_GE(font.pointSizeF(), 8.0) << name;
  }
  // Any other name is kept as the first family requested, which holds whether or not the machine
  // has that font.
  QFont other = DialogFont("Courier New", 10);
  EXPECT_EQ(other.families().value(0), QStringLiteral("Courier New"));
  EXPECT_GE(other.pointSizeF(), 10.0);
}

struct FilterCase {
  const char* name;
  // A literal's own closing NUL serves as the empty text that ends the list, so the rows write
  // just one NUL after the last pattern.
  const char* list;  // NUL-separated pairs, ended by an empty text
  QStringList filters;
};

TEST(NameFilters, ComeFromTheDescriptionAndPatternPairs) {
  // Descriptions stay as written, even with a pattern already in them, and the pattern Qt uses
  // follows in its own parentheses. Semicolons become spaces, and *.* becomes a plain *, which
  // also matches names without a dot.
  const FilterCase cases[] = {
      {"the Select dialog's two filters",
       "Sound files (*.WAV)\0*.wav\0All files (*.*)\0*.*\0",
       {"Sound files (*.WAV) (*.[wW][aA][vV])", "All files (*.*) (*)"}},
      {"several patterns", "Sounds\0*.wav;*.Aif\0", {"Sounds (*.[wW][aA][vV] *.[aA][iI][fF])"}},
      {"a description without a pattern ends the list", "Sounds\0*.wav\0Broken\0\0", {"Sounds (*.[wW][aA][vV])"}},
      {"an empty list", "\0", {}},
      {"a UTF-8 description", "Kl\u00E4nge\0*.wav\0", {QString::fromUtf8("Kl\u00E4nge (*.[wW][aA][vV])")}},
  };
  for (const FilterCase& c : cases) EXPECT_EQ(NameFiltersFromList(c.list), c.filters) << c.name;
  EXPECT_TRUE(NameFiltersFromList(nullptr).isEmpty());
}

struct MatchCase {
  const char* file;
  bool matches;
};

TEST(NameFilters, SoundFilesMatchWhateverTheirCase) {
  // The regular expression is anchored at both ends and takes the dot literally, which is why
  // ring.wave, ring.wav.txt and ringwav must all fail.
  QRegularExpression pattern(
      QRegularExpression::wildcardToRegularExpression(CaseInsensitivePattern(QStringLiteral("*.wav"))));
  const MatchCase cases[] = {{"ring.wav", true},   {"RING.WAV", true},      {"Ring.Wav", true},
                             {"ring.wave", false}, {"ring.wav.txt", false}, {"ringwav", false}};
  for (const MatchCase& c : cases)
    EXPECT_EQ(pattern.match(QString::fromLatin1(c.file)).hasMatch(), c.matches) << c.file;
  // Only letters are turned into pairs; digits, wildcards and brackets pass through. A letter
  // already inside brackets is wrapped like the others, so [x] gives [[xX]].
  EXPECT_EQ(CaseInsensitivePattern(QStringLiteral("a?1*.[x]")), QStringLiteral("[aA]?1*.[[xX]]"));
}

struct TextCase {
  const char* in;
  const char* out;
};

// Each case: what the user set (null: nothing) and what Qt then reads.
TEST(LightX11Traffic, AsksForLessUnlessTheUserSetTheVariable) {
  struct Case {
    const char* variable;
    const char* userValue;
    const char* expected;
  };
  const Case cases[] = {
      {"QT_XCB_NO_MITSHM", nullptr, "1"},
      {"QT_XCB_NO_XI2", nullptr, "1"},
      {"QT_XCB_NO_MITSHM", "", ""},  // set, if empty: the user's
      {"QT_XCB_NO_XI2", "0", "0"},
  };
  for (const Case& c : cases) {
    const QByteArray saved = qgetenv(c.variable);
    // qgetenv returns an empty array both for an unset variable and for an empty one, so this flag
    // is needed to restore the right state afterwards.
    const bool wasSet = qEnvironmentVariableIsSet(c.variable);
    if (c.userValue) qputenv(c.variable, c.userValue);
    else qunsetenv(c.variable);
    UseLightX11Traffic();
    // The text alone can't tell an empty value from a removed variable, so the row with the empty
    // value needs this check too.
    EXPECT_TRUE(qEnvironmentVariableIsSet(c.variable)) << c.variable;
    EXPECT_EQ(qgetenv(c.variable).toStdString(), c.expected)
        << c.variable << " set to " << (c.userValue ? c.userValue : "nothing");
    // The environment belongs to the whole process, so each row puts it back before the next row
    // or test reads it.
    if (wasSet) qputenv(c.variable, saved);
    else qunsetenv(c.variable);
  }
}

TEST(Texts, MnemonicMarkersAreRemovedForAccessibleNames) {
  // A doubled ampersand stands for one real one, so &&&x is read as && and then &x, leaving &x. A
  // bracketed group goes entirely only when it holds just a marker and its letter, as in (&L);
  // (&&) and (a&b) keep their brackets.
  const TextCase cases[] = {{"&Options...", "Options..."},
                            {"WA&V-file", "WAV-file"},
                            {"Salt && pepper", "Salt & pepper"},
                            {"&&&x", "&x"},
                            {"trailing&", "trailing"},
                            {"", ""},
                            {"\u8A00\u8A9E(&L)", "\u8A00\u8A9E"},
                            {"Opushon(&O)...", "Opushon..."},
                            {"(&&)", "(&)"},
                            {"(a&b)", "(ab)"}};
  for (const TextCase& c : cases) EXPECT_EQ(WithoutMnemonic(QString::fromUtf8(c.in)), QString::fromUtf8(c.out)) << c.in;
}

TEST(Texts, ImageNamesReadAsWords) {
  // Underscores become spaces and words get a capital first letter, but a joining AND turns to
  // lower case and UK stays as it is.
  const TextCase cases[] = {{"ORRIN_AND_TAVIA", "Orrin and Tavia"},
                            {"UK", "UK"},
                            {"STUDIO_LOGO", "Studio Logo"},
                            {"GERMANY", "Germany"},
                            {"CHIMER", "Chimer"}};
  for (const TextCase& c : cases) EXPECT_EQ(ReadableImageName(c.in), QString::fromLatin1(c.out)) << c.in;
  EXPECT_TRUE(ReadableImageName(nullptr).isEmpty());
}

TEST_F(DesktopTest, EveryImageOfTheProgramIsDrawnAndAMissingOneGivesNothing) {
  for (int i = 0; i < kImageCount; ++i) {
    const ImageResource& image = kImages[i];
    QPixmap pixmap = RenderImage(&image, QSize(image.width, image.height));
    EXPECT_FALSE(pixmap.isNull()) << image.name << " from " << image.file;
    // The size is compared in device-independent pixels, so a screen scale that gives the pixmap
    // more real pixels doesn't fail the test.
    EXPECT_EQ(pixmap.deviceIndependentSize().toSize(), QSize(image.width, image.height)) << image.name;
  }
  ImageResource missing{"MISSING", ":/icons/no_such_image.svg", 32, 32, false};
  EXPECT_TRUE(RenderImage(&missing, QSize(32, 32)).isNull());
  EXPECT_TRUE(RenderImage(nullptr, QSize(32, 32)).isNull());
}

// A window's icon draws its common sizes ahead on a thread of its own; every size,
// common or not, looks as the icon drawn when asked for does.
TEST_F(DesktopTest, AWindowIconDrawnAheadLooksAsOneDrawnWhenAskedFor) {
  for (int i = 0; i < kImageCount; ++i) {
    const ImageResource& image = kImages[i];
    QIcon ahead = WindowIconOfImage(&image);
    QIcon asked = IconOfImage(&image);
    // An ASSERT leaves the whole test, not just this image, since an empty icon would make the
    // comparisons below meaningless.
    ASSERT_FALSE(ahead.isNull()) << image.name;
    for (int side : {16, 24, 32, 48, 64, 20, 128}) {
      // QImage counts images of different formats as unequal, so both are brought to one format
      // and only their pixels decide.
      QImage drawnAhead = ahead.pixmap(QSize(side, side)).toImage().convertToFormat(QImage::Format_ARGB32);
      QImage drawnWhenAsked = asked.pixmap(QSize(side, side)).toImage().convertToFormat(QImage::Format_ARGB32);
      // An icon may hand back a smaller pixmap than requested, and two equally small ones would
      // still compare equal, so the size is checked first.
      ASSERT_EQ(drawnAhead.size(), QSize(side, side)) << image.name;
      EXPECT_EQ(drawnAhead, drawnWhenAsked) << image.name << " at " << side;
    }
  }
  ImageResource missing{"MISSING", ":/icons/no_such_image.svg", 32, 32, false};
  EXPECT_TRUE(WindowIconOfImage(&missing).isNull());
  // The empty icon is also asked for pixels, because a missing image must give nothing at drawing
  // time as well.
  EXPECT_TRUE(WindowIconOfImage(&missing).pixmap(QSize(32, 32)).isNull());
  EXPECT_TRUE(WindowIconOfImage(nullptr).isNull());
}

}  // namespace
}  // namespace desktoptest
