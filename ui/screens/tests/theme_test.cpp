// The six themes against what the screens read: every item in every
// theme, every text inside its place with its font and size, every picture
// present, and nothing read by a screen that the list of items lacks.
#include "all_screens.h"
#include "screens_fixture.h"
#include "theme_items.h"

#include "ui_popup.h"

#include "rvx_app.h"
#include "rvx_theme.h"

#include <filesystem>
#include <memory>
#include <set>
#include <sstream>

namespace {

// Language codes naming the theme files; Load reads /usr/res/theme_<code>.xml.
const char* const kThemes[6] = {"kor", "eng", "rus", "chn", "esp", "jpn"};

class ThemeTest : public ScreensTest {
protected:
    // Load replaces m_theme, so the theme loaded before is unloaded at that moment. A pointer from
    // an earlier Load must not be used after the next one.
    RVXTheme* Load(const char* lang)
    {
        m_theme.reset(RVXTheme::Load((std::string("/usr/res/theme_") + lang + ".xml").c_str()));
        return m_theme.get();
    }
    // Deleter that lets unique_ptr free a theme through RVXTheme::Unload instead of delete.
    struct Unload {
        void operator()(RVXTheme* theme) const { RVXTheme::Unload(theme); }
    };
    std::unique_ptr<RVXTheme, Unload> m_theme;
};

// The keys an item of each section must hold for its reader.
std::vector<const char*> RequiredKeys(const std::string& section)
{
    if (section == "font")
        return {"path", "size"};
    if (section == "rect")
        return {"x", "y", "w", "h"};
    if (section == "color" || section == "size" || section == "path" || section == "string")
        return {"value"};
    // Widget sections need no particular key; for them only presence is checked.
    return {};
}

TEST_F(ThemeTest, EveryThemeHoldsEveryItemTheScreensRead)
{
    for (const char* lang : kThemes) {
        RVXTheme* theme = Load(lang);
        ASSERT_NE(theme, nullptr) << lang;
        for (const ThemeItem& item : ThemeItems()) {
            RVXThemeItem* found = theme->FindItem(item.section, item.name);
            EXPECT_NE(found, nullptr) << lang << ": " << item.section << " " << item.name;
            // A missing item is already reported; its keys are skipped since there is nothing to
            // look in.
            if (!found)
                continue;
            for (const char* key : RequiredKeys(item.section))
                EXPECT_NE(found->Find(key), nullptr) << lang << ": " << item.section << " " << item.name << " " << key;
        }
    }
}

TEST_F(ThemeTest, TextsAreTranslatedAndOnlyLayoutIsShared)
{
    // A text identical to the English one in another language is a missed
    // translation, except where the word is the same there too.
    const std::set<std::string> sameInSpanish = {"Audio", "Software", "Hardware", "min", "s"};
    const std::set<std::string> sameInJapanese = {"OK"};
    // English is loaded apart from m_theme, so it stays loaded while Load switches languages. It
    // is unloaded by hand at the end.
    RVXTheme* english = RVXTheme::Load("/usr/res/theme_eng.xml");
    ASSERT_NE(english, nullptr);
    // English is left out, as it would match itself.
    for (const char* lang : {"kor", "rus", "chn", "esp", "jpn"}) {
        RVXTheme* theme = Load(lang);
        ASSERT_NE(theme, nullptr);
        for (const TextPlace& place : TextPlaces()) {
            const char* ours = nullptr;
            const char* theirs = nullptr;
            theme->GetString("string", place.name, "value", &ours);
            english->GetString("string", place.name, "value", &theirs);
            ASSERT_TRUE(ours && theirs) << lang << " " << place.name;
            std::string text = ours;
            // Example: a Spanish text reading "Audio" passes although the English one is the same.
            bool allowed = (std::string(lang) == "esp" && sameInSpanish.count(text)) ||
                           (std::string(lang) == "jpn" && sameInJapanese.count(text));
            EXPECT_TRUE(text != theirs || allowed) << lang << ": " << place.name << " is the English text";
        }
    }
    RVXTheme::Unload(english);
}

// Splits a text into its lines.
std::vector<std::string> Lines(const std::string& text)
{
    std::vector<std::string> lines;
    std::stringstream in(text);
    // getline splits at newlines and adds no empty line for a trailing one. An empty text gives no
    // lines and so passes every check.
    for (std::string line; std::getline(in, line);)
        lines.push_back(line);
    return lines;
}

TEST_F(ThemeTest, EveryTextFitsItsPlaceInEveryLanguage)
{
    RVXObj probe(nullptr, RVXRect(0, 0, 10, 10), 0);
    for (int code = 0; code < 6; ++code) {
        // The default font is set on the probe again after each language switch, before any text
        // is measured.
        UseLanguage(code);
        probe.SetFont(RVXApp::GetDefaultFont());
        for (const TextPlace& place : TextPlaces()) {
            const char* text = UIBase::GetThemeString(place.name);
            ASSERT_NE(text, nullptr) << code << " " << place.name;
            // sizeName takes precedence over size. A zero or negative size would make the height
            // check meaningless, hence the assert.
            int size = place.sizeName ? UIBase::GetThemeSize(place.sizeName) : place.size;
            ASSERT_GT(size, 0) << place.name;
            probe.SetFontSize(size);
            std::vector<std::string> lines = Lines(text);
            // Lines are spaced one font size apart. DvrStartMsg, 30 high at fixed size 18, passes
            // with one line (18) and fails with two (36).
            EXPECT_LE(static_cast<int>(lines.size()) * size, place.height)
                << "language " << code << ": " << place.name << " has " << lines.size() << " lines";
            for (const std::string& line : lines) {
                // The toolkit draws at most 100 bytes of one text.
                EXPECT_LE(line.size(), 100u) << "language " << code << ": " << place.name;
                // The text is measured with its prefix, as drawn; TimeMinite at setupParking size
                // is measured as "20 " followed by its text.
                std::string drawn = std::string(place.prefix) + line;
                int w = 0, h = 0, base = 0;
                probe.GetTextSize(drawn.c_str(), w, h, base);
                EXPECT_LE(w, place.width) << "language " << code << ": " << place.name << " \"" << drawn << "\" is "
                                          << w << " pixels wide at size " << size;
            }
        }
    }
}

TEST_F(ThemeTest, EveryPictureExistsAndIsReadable)
{
    std::set<std::string> files(ImageFiles().begin(), ImageFiles().end());
    // The pictures the themes name.
    RVXTheme* theme = Load("eng");
    ASSERT_NE(theme, nullptr);
    for (const ThemeItem& item : ThemeItems()) {
        RVXThemeItem* found = theme->FindItem(item.section, item.name);
        // Each of these keys may hold a file, and values starting with '/' count as files. String
        // sections are skipped, since their value is shown text, and so are font sections.
        for (const char* key : {"value", "img", "upImg", "downImg", "overImg"}) {
            const char* value = found ? found->Find(key) : nullptr;
            if (value && std::string(item.section) != "string" && value[0] == '/' &&
                std::string(item.section) != "font")
                files.insert(value);
        }
    }
    for (const std::string& file : files) {
        EXPECT_TRUE(std::filesystem::is_regular_file(m_root.host(file))) << file;
        // Only .bmp files are loaded, and both 0 and 0xFFFF count as a failed load.
        if (file.size() > 4 && file.compare(file.size() - 4, 4, ".bmp") == 0) {
            unsigned id = RVXApp::LoadImage(file.c_str(), 0);
            EXPECT_TRUE(id != 0 && id != 0xFFFF) << file << " is not readable";
            RVXApp::FreeImage(id);
        }
    }
}

// Shows every screen and popup once and collects what they look up.
TEST_F(ThemeTest, EveryItemTheScreensLookUpIsListed)
{
    std::string log;
    // Lookups are logged as "section name" lines into `log`, from which the set `read` is built.
    // The hook is cleared before `log` goes out of scope.
    UIBase::SetLookupLog(&log);
    SetCard(true);
    {
        AllScreens all;
        auto& [calibration, indicator, menu, dvr, playMode, fileList, player, safeMode, safeTemp, safeVolt, audio, gsensor, setup, parking, lcd, alarm, format, time, language, voltCalib, setupCalibration, upgrade, info, admin] = all;
        // The indicator is shown once and left up while every other screen is shown, drained and
        // hidden in turn.
        indicator.Show();
        RVXObj* screens[] = {&calibration, &menu, &dvr, &playMode, &fileList, &player, &safeMode, &safeTemp,
            &safeVolt, &audio, &gsensor, &setup, &parking, &lcd, &alarm, &format, &time, &language, &voltCalib,
            &setupCalibration, &upgrade, &info, &admin};
        for (RVXObj* screen : screens) {
            screen->Show();
            Drain();
            screen->Hide();
        }
        // The file list is shown again in its event and parking modes, so the lookups of those
        // modes are logged too.
        for (int mode : {UIFileList::MODE_EVENT, UIFileList::MODE_PARKING}) {
            fileList.SetMode(static_cast<UIFileList::MODE>(mode));
            fileList.Show();
            fileList.Hide();
        }
        // Every popup style from 0 to 5 is shown, then the mini and report popups. Drain runs
        // before DestroyGlobal, so their events are handled while logging is still on.
        for (int style = 0; style <= 5; ++style)
            UISplash::Create<UIPopup>(nullptr, 57, 38, "text", nullptr, style, 0)->Show();
        UISplash::Create<UIPopupMini>(nullptr, 86, 85, "text", nullptr, 0)->Show();
        UISplash::Create<UIPopupReport>(nullptr, 57, 38, kFixedTime, 1, 2, kFixedTime, 5, 0)->Show();
        Drain();
        UISplash::DestroyGlobal();
    }
    UIBase::SetLookupLog(nullptr);
    std::set<std::string> listed;
    for (const ThemeItem& item : ThemeItems())
        listed.insert(std::string(item.section) + " " + item.name);
    std::stringstream in(log);
    std::set<std::string> read;
    for (std::string line; std::getline(in, line);)
        read.insert(line);
    // A floor on the number of lookups: an empty log would let the loop below pass without
    // checking anything.
    EXPECT_GT(read.size(), 40u);
    for (const std::string& entry : read)
        EXPECT_TRUE(listed.count(entry)) << "read but not listed: " << entry;
}

}  // namespace
