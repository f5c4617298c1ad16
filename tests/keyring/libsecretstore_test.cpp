#include "desktop/libsecretstore.h"

#include "support/testsupport.h"

#include <QCoreApplication>

#include <gtest/gtest.h>

#include <optional>

using ostrel::desktop::LibsecretStore;
using ostrel::desktop::SecretKey;
using ostrel::desktop::SecretStore;

namespace {

// Each test's own item, apart from anything the application keeps and from
// the other tests of this file, which run at the same time in other processes
// against the same keyring.
SecretKey testKey()
{
    const QString account = QString::fromUtf8(::testing::UnitTest::GetInstance()->current_test_info()->name());
    return { QStringLiteral("ostreltools.test"),
             QStringLiteral("ostreltools.test"),
             account,
             QStringLiteral("OstrelTools test item") };
}

bool withoutKeyring()
{
    return qEnvironmentVariableIsSet("OSTREL_TEST_NO_KEYRING");
}

SecretStore::Lookup lookup(SecretStore &store)
{
    std::optional<SecretStore::Lookup> answer;
    QObject context;
    store.lookup(testKey(), &context, [&answer](SecretStore::Lookup result) { answer = std::move(result); });
    EXPECT_TRUE(ostrel::test::waitUntil([&] { return answer.has_value(); }, std::chrono::seconds(30)));
    return answer.value_or(SecretStore::Lookup {});
}

bool write(SecretStore &store, const std::optional<QByteArray> &secret)
{
    std::optional<bool> answer;
    QObject context;
    const auto done = [&answer](bool ok) { answer = ok; };
    if (secret) {
        store.store(testKey(), *secret, &context, done);
    } else {
        store.clear(testKey(), &context, done);
    }
    EXPECT_TRUE(ostrel::test::waitUntil([&] { return answer.has_value(); }, std::chrono::seconds(30)));
    return answer.value_or(false);
}

} // namespace

// Against the keyring of the private session the tests run in.
TEST(LibsecretStore, StoresReplacesAndClearsOneItem)
{
    if (withoutKeyring() || !qEnvironmentVariableIsSet("DBUS_SESSION_BUS_ADDRESS")) {
        GTEST_SKIP() << "needs the session's keyring (scripts/test starts one)";
    }
    LibsecretStore store;
    ASSERT_TRUE(write(store, std::nullopt));
    EXPECT_EQ(lookup(store).status, SecretStore::Status::missing);

    ASSERT_TRUE(write(store, QByteArray("first secret")));
    SecretStore::Lookup found = lookup(store);
    ASSERT_EQ(found.status, SecretStore::Status::found);
    EXPECT_EQ(found.secret, "first secret");

    // In place: the one item now holds the new text.
    ASSERT_TRUE(write(store, QByteArray("second secret \xc3\xa9")));
    found = lookup(store);
    ASSERT_EQ(found.status, SecretStore::Status::found);
    EXPECT_EQ(found.secret, "second secret \xc3\xa9");

    EXPECT_TRUE(write(store, std::nullopt));
    EXPECT_EQ(lookup(store).status, SecretStore::Status::missing);
    // Clearing what is not there is no failure.
    EXPECT_TRUE(write(store, std::nullopt));
}

TEST(LibsecretStore, NoAnswerAfterItsReceiverOrTheStoreIsGone)
{
    if (withoutKeyring() || !qEnvironmentVariableIsSet("DBUS_SESSION_BUS_ADDRESS")) {
        GTEST_SKIP() << "needs the session's keyring (scripts/test starts one)";
    }
    int answers = 0;
    {
        LibsecretStore store;
        auto *gone = new QObject;
        store.lookup(testKey(), gone, [&answers](SecretStore::Lookup) { ++answers; });
        delete gone;
        // The store ends with calls in flight: they are cancelled, unanswered.
        QObject context;
        store.store(testKey(), QByteArray("late"), &context, [&answers](bool) { ++answers; });
        store.lookup(testKey(), &context, [&answers](SecretStore::Lookup) { ++answers; });
    }
    QCoreApplication::processEvents();
    EXPECT_EQ(answers, 0);

    // A store made afterwards works as before.
    LibsecretStore store;
    EXPECT_TRUE(write(store, std::nullopt));
}

// Run with a session bus that cannot be reached (its own CTest entry).
TEST(LibsecretStore, WithoutASecretServiceEverythingIsUnavailable)
{
    if (!withoutKeyring()) {
        GTEST_SKIP() << "runs as keyring.withoutSecretService";
    }
    LibsecretStore store;
    EXPECT_EQ(lookup(store).status, SecretStore::Status::unavailable);
    EXPECT_FALSE(write(store, QByteArray("nowhere to go")));
    EXPECT_FALSE(write(store, std::nullopt));
}
