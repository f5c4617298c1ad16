/*
 * Checks how a failure code becomes text for the user. A code is first reduced to a message key,
 * and the key then picks a sentence whose placeholders are filled from the details stored with the
 * error. The two steps are tested apart, through messageKey() and message(), so a failure shows
 * which one broke. The wording depends on the language in force when message() is called, so tests
 * that compare it hold a LanguageScope around the call. The host check covers the site name that
 * the browser check sentence can carry.
 */
#include "downloads/downloaderror.h"

#include "actions/actionerror.h"
#include "localisation/l10n.h"

#include "downloads/downloadconfig.h"
#include "support/languagescope.h"

#include <gtest/gtest.h>

using ostrel::downloads::DownloadError;
using ostrel::localisation::L10n;
using ostrel::test::LanguageScope;

namespace {

QString englishText(const char16_t *key)
{
    // Reads the English table directly, so the expected text does not depend on which
    // LanguageScope is active.
    return L10n::englishTable().value(QString::fromUtf16(key));
}

TEST(DownloadError, CodeToKey)
{
    // Each code loses its prefix, then trailing parts until a key is known.
    // "error.api.auth.jwt.missing" gives up two parts and ends at dlerr.auth, while
    // "dl.api.nothing.known" runs out of parts and ends at dlerr.generic. The gateway part is
    // dropped as well, so "error.gateway.busy" and plain "busy" share one key.
    const struct {
        const char16_t *code;
        const char16_t *key;
    } cases[] = {
        { u"error.api.content.video.unavailable", u"dlerr.content.video.unavailable" },
        { u"error.api.content.video.somethingNew", u"dlerr.content.video" },
        { u"error.api.auth.jwt.missing", u"dlerr.auth" },
        { u"error.api.header.accept", u"dlerr.header" },
        { u"error.api.fetch.critical.core", u"dlerr.fetch.critical" },
        { u"error.api.fetch.critical.other", u"dlerr.fetch.critical" },
        { u"error.gateway.busy", u"dlerr.busy" },
        { u"dl.gateway.capacity", u"dlerr.capacity" },
        { u"dl.unknown_response", u"dlerr.generic" },
        { u"dl.unreachable", u"dlerr.unreachable" },
        { u"dl.timed_out", u"dlerr.timed_out" },
        { u"dl.expired", u"dlerr.expired" },
        { u"dl.no_subtitles", u"dlerr.no_subtitles" },
        { u"dl.youtube.no_matching_format", u"dlerr.youtube.no_matching_format" },
        // The prefix is case-sensitive and only stripped at the start.
        { u"DL.busy", u"dlerr.generic" },
        { u"busy", u"dlerr.busy" },
        { u"", u"dlerr.generic" },
        { u"dl.", u"dlerr.generic" },
        { u"dl.api.nothing.known", u"dlerr.generic" },
    };
    for (const auto &c : cases) {
        // The key has to be the same in both languages. A code that finds its own key in one and
        // only a fallback in the other fails here.
        for (const char16_t *language : { u"en", u"ar" }) {
            EXPECT_EQ(DownloadError::messageKey(QString::fromUtf16(c.code), QStringView(language)),
                      QString::fromUtf16(c.key))
                << qPrintable(QString::fromUtf16(c.code));
        }
    }
}

TEST(DownloadError, MessageFillsServiceAndLimit)
{
    LanguageScope english(L10n::Language::en);
    // A missing or empty service reads as "this site", and a known one gets its display name, so
    // "youtube music" becomes YouTube. The rate limit is cut toward zero: 12.7 gives 12, and -3.9
    // gives -3 rather than -4. With no limit at all the wait is 60 s.
    const struct {
        DownloadError error;
        QString expected;
    } cases[] = {
        { DownloadError(u"error.api.fetch.rate"_qs),
          u"this site is limiting requests right now. Try again shortly."_qs },
        { DownloadError(u"error.api.fetch.rate"_qs, { { u"service"_qs, u"youtube music"_qs } }),
          u"YouTube is limiting requests right now. Try again shortly."_qs },
        { DownloadError(u"error.api.fetch.fail"_qs, { { u"service"_qs, u"newgrounds"_qs } }),
          u"Could not fetch the file from Newgrounds. Try again shortly."_qs },
        { DownloadError(u"error.api.fetch.fail"_qs, { { u"service"_qs, u""_qs } }),
          u"Could not fetch the file from this site. Try again shortly."_qs },
        { DownloadError(u"error.api.rate_exceeded"_qs, { { u"limit"_qs, u"12.7"_qs } }),
          u"You are downloading too fast. Wait 12 s, then try again."_qs },
        { DownloadError(u"error.api.rate_exceeded"_qs, { { u"limit"_qs, u"-3.9"_qs } }),
          u"You are downloading too fast. Wait -3 s, then try again."_qs },
        { DownloadError(u"error.api.rate_exceeded"_qs),
          u"You are downloading too fast. Wait 60 s, then try again."_qs },
        // A limit that is no usable number still gives a message.
        { DownloadError(u"error.api.rate_exceeded"_qs, { { u"limit"_qs, u"1e300"_qs } }),
          u"You are downloading too fast. Wait 60 s, then try again."_qs },
        { DownloadError(u"error.api.rate_exceeded"_qs, { { u"limit"_qs, u"soon"_qs } }),
          u"You are downloading too fast. Wait 60 s, then try again."_qs },
        { DownloadError(u"error.api.content.too_long"_qs, { { u"limit"_qs, u"30"_qs } }),
          u"This clip is longer than the limit (30 minutes)."_qs },
        { DownloadError(u"dl.generic"_qs), englishText(u"dlerr.generic") },
        { DownloadError(u"error.api.content.video.brandNew"_qs), englishText(u"dlerr.content.video") },
    };
    for (const auto &c : cases) {
        EXPECT_EQ(c.error.message(), c.expected) << c.error.what();
        // The same error, passed on as an exception pointer, must read exactly as message() does,
        // so the generic path for actions adds or loses nothing.
        EXPECT_EQ(ostrel::actions::describeError(std::make_exception_ptr(c.error)), c.expected);
    }
    // The generic case above takes its expected text from the table and would pass with any
    // wording, even none. This literal pins the sentence itself.
    EXPECT_EQ(englishText(u"dlerr.generic"), u"Something went wrong. Please try again shortly."_qs);
}

TEST(DownloadError, MessageFollowsTheLanguageOfTheMoment)
{
    // One object serves both languages, which shows that the error keeps its code and details and
    // builds the text on each call.
    const DownloadError error(u"error.api.fetch.rate"_qs);
    QString english;
    {
        // The block closes the English scope before the Arabic one opens, so the two do not nest.
        LanguageScope scope(L10n::Language::en);
        english = error.message();
    }
    LanguageScope arabic(L10n::Language::ar);
    const QString text = error.message();
    EXPECT_NE(text, english);
    EXPECT_TRUE(text.contains(L10n::arabicTable().value(u"dlerr.this_site"_qs)));
    EXPECT_FALSE(text.contains(u"{service}"_qs));
}

TEST(DownloadError, TheBrowserCheckNamesTheOperatorsSiteWhenThereIsOne)
{
    const DownloadError error(u"error.api.challenge"_qs);
    {
        LanguageScope english(L10n::Language::en);
        EXPECT_EQ(error.message(u"ostreltools.example"_qs),
                  u"The server wants a quick browser check for this link. Open it on ostreltools.example, then try "
                  u"again here."_qs);
        // Without a site a different sentence is used, instead of the same one with a gap where
        // the host would be.
        EXPECT_EQ(error.message(QString()),
                  u"The server wants a quick browser check for this link. Open it in your web browser, then try again "
                  u"here."_qs);
    }
    LanguageScope arabic(L10n::Language::ar);
    const QString named = error.message(u"ostreltools.example"_qs);
    // U+2066 and U+2069 isolate the left-to-right host name, so its letters and dots cannot
    // disturb the order of the Arabic words around it.
    EXPECT_TRUE(named.contains(u"\u2066ostreltools.example\u2069"_qs)) << named.toStdString();
    EXPECT_TRUE(named.isRightToLeft());
    EXPECT_FALSE(error.message(QString()).contains(u"{site}"_qs));
    // A service named first still leaves the sentence right to left.
    const QString limited = DownloadError(u"error.api.fetch.rate"_qs, { { u"service"_qs, u"youtube"_qs } }).message();
    // The Latin name comes first here, so a right-to-left mark, U+200F, stands before the isolate
    // and gives the sentence its direction at the very start.
    EXPECT_TRUE(limited.startsWith(u"\u200F\u2066YouTube\u2069"_qs)) << limited.toStdString();
}

TEST(DownloadConfig, TheOperatorsSiteIsAHostName)
{
    const struct {
        QString text;
        QString host;
    } cases[] = {
        { u""_qs, u""_qs },
        { u"  "_qs, u""_qs },
        { u"OstrelTools.example"_qs, u"ostreltools.example"_qs },
        { u" https://www.ostreltools.example/check?x=1 "_qs, u"www.ostreltools.example"_qs },
        { u"ostreltools.example/help"_qs, u"ostreltools.example"_qs },
        { u"ftp://ostreltools.example"_qs, u""_qs },
        { u"https://user@ostreltools.example"_qs, u""_qs },
        { u"not a host"_qs, u""_qs },
    };
    for (const auto &c : cases) {
        EXPECT_EQ(ostrel::downloads::DownloadConfig::parseSite(c.text), c.host) << c.text.toStdString();
    }
    // Empty unless the deployment names one.
    EXPECT_EQ(ostrel::downloads::DownloadConfig::operatorSite(), QString());
}

TEST(DownloadError, EqualityAndCode)
{
    const DownloadError a(u"dl.busy"_qs, { { u"limit"_qs, u"5"_qs } });
    // Equality covers the details as well as the code: the same code without its limit is a
    // different error.
    EXPECT_EQ(a, DownloadError(u"dl.busy"_qs, { { u"limit"_qs, u"5"_qs } }));
    EXPECT_FALSE(a == DownloadError(u"dl.busy"_qs));
    // what() carries the raw code and not the translated sentence, so it stays the same in every
    // language.
    EXPECT_STREQ(a.what(), "dl.busy");
}

} // namespace
