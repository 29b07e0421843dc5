// Test main of the suites that run in more than one language. The process
// takes its locale from the environment as the program does: on Linux its
// QApplication calls setlocale(LC_ALL, "") at start-up, after which the C
// library, and every text curl takes from it (strerror), speaks the user's
// language.
//
// --dravenlok-language=<locale> first sets LANG and LC_ALL to that locale, as
// a desktop session in that language does, and drops LANGUAGE, which gettext
// would prefer. For any locale other than C or POSIX the run then checks that
// the C library really speaks another language than English: a locale that
// is not installed, or a C library without its translations, would leave the
// run in English, and it would prove nothing.
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <locale.h>

#include <cerrno>
#include <clocale>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>

namespace {

constexpr std::string_view kLanguageFlag = "--dravenlok-language=";

// Takes the flag out of the arguments; "" when it was not given.
std::string TakeLanguage(int& argc, char** argv)
{
    std::string language;
    int kept = 1;
    for (int i = 1; i < argc; ++i) {
        const std::string_view arg(argv[i]);
        if (arg.starts_with(kLanguageFlag)) {
            language = std::string(arg.substr(kLanguageFlag.size()));
            continue;
        }
        argv[kept++] = argv[i];
    }
    argc = kept;
    argv[argc] = nullptr;
    return language;
}

bool IsUntranslated(std::string_view language)
{
    return language == "C" || language == "POSIX" || language.starts_with("C.");
}

// The C library's text for a connection reset differs from its untranslated
// one: the messages of the current locale are really in use.
bool SpeaksItsOwnLanguage()
{
    const locale_t untranslated = newlocale(LC_ALL_MASK, "C", static_cast<locale_t>(nullptr));
    if (untranslated == static_cast<locale_t>(nullptr)) {
        return false;
    }
    const std::string english = strerror_l(ECONNRESET, untranslated);
    freelocale(untranslated);
    return english != std::strerror(ECONNRESET);
}

}  // namespace

int main(int argc, char** argv)
{
    const std::string language = TakeLanguage(argc, argv);
    if (!language.empty()) {
        setenv("LANG", language.c_str(), 1);
        setenv("LC_ALL", language.c_str(), 1);
        unsetenv("LANGUAGE");
    }
    const char* active = std::setlocale(LC_ALL, "");
    if (!language.empty()) {
        if (active == nullptr || language != active) {
            std::fprintf(stderr, "locale %s is not available (scripts/setup.sh generates it)\n",
                         language.c_str());
            return 1;
        }
        if (!IsUntranslated(language) && !SpeaksItsOwnLanguage()) {
            std::fprintf(stderr,
                         "the C library has no texts in %s (Debian package libc-l10n)\n",
                         language.c_str());
            return 1;
        }
    }
    ::testing::InitGoogleMock(&argc, argv);
    return RUN_ALL_TESTS();
}
