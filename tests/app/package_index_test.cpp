// The package indexes: the HTTP index against pellox-api-fixture, and the local index on this
// machine's dpkg database with a small AppStream catalog.

#include <gtest/gtest.h>

#include <QBuffer>
#include <QDir>
#include <QUrl>
#include <mutex>

#include "app/lookup/AppStreamIcons.h"
#include "app/lookup/HttpPackageIndex.h"
#include "app/lookup/LocalPackageIndex.h"
#include "app/lookup/QtProcessRunner.h"
#include "tests/app/AppTestSupport.h"
#include "tests/app/FixtureProcess.h"
#include "tests/app/LoopbackHttpServer.h"

namespace pellox::test {
namespace {

// Counts and last arguments of each completion, so a test can tell a single answer from none or
// from several.
struct Answers {
    int icons = 0;
    QString icon;
    bool iconSuccess = false;
    int depictions = 0;
    depiction answer;
    bool depictionSuccess = false;
};

// Asks `index` both questions about `identifier` and waits until both answered, or `bound` ms.
Answers ask(ParcilityParser& index, const QString& identifier, int boundMs = 20000) {
    Answers out;
    // Both questions are asked before waiting, so they can be answered in either order.
    index.fetchIcon(identifier, nullptr, [&](const QString& icon, bool success) {
        ++out.icons;
        out.icon = icon;
        out.iconSuccess = success;
    });
    index.fetchDepiction(identifier, nullptr, [&](const depiction& answer, bool success) {
        ++out.depictions;
        out.answer = answer;
        out.depictionSuccess = success;
    });
    // waitUntil gives up after boundMs; a question that never completes leaves its count at 0,
    // which the no-address test expects.
    waitUntil([&] { return out.icons > 0 && out.depictions > 0; }, boundMs);
    return out;
}

std::optional<QImage> load(ParcilityParser& index, const QString& address) {
    bool done = false;
    std::optional<QImage> image;
    // The loader passes an empty optional when it refuses or cannot decode the address.
    index.loadIcon(address, nullptr, [&](std::optional<QImage> loaded) {
        done = true;
        image = std::move(loaded);
    });
    // Every load is expected to complete within the default bound, even when it refuses.
    EXPECT_TRUE(waitUntil([&] { return done; }));
    return image;
}

// A 16 by 16 magenta PNG, so a loaded image can be told apart by its size.
QByteArray pngBytes() {
    QImage image(16, 16, QImage::Format_ARGB32);
    image.fill(Qt::magenta);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return bytes;
}

struct ReplyCase {
    const char* body;
    // Extra arguments for the fixture process, such as a 404 status or a cut-off body.
    QStringList faults;
    bool success;
    const char* icon;
    const char* author;
    const char* name;
};

// Missing or wrongly typed fields read "Noob" with success; a 404 whose body is JSON still
// succeeds with its name; a body that is not JSON, or is cut off, fails with empty strings for
// every field.
TEST(PackageIndexTest, HttpAnswersFollowTheReplysShape) {
    application();
    // clang-format off
    const ReplyCase cases[] = {
        {R"({"data": {"Icon": "https://x/i.png", "Author": "Ann", "Name": "Tollen"}, "more": 1})", {},                  true,  "https://x/i.png", "Ann",  "Tollen"},
        {R"({})",                                                                                   {},                  true,  "Noob",            "Noob", "Noob"},
        {R"({"data": {"Icon": 7, "Author": "Ann"}})",                                               {},                  true,  "Noob",            "Ann",  "Noob"},
        {R"({"data": "text"})",                                                                     {},                  true,  "Noob",            "Noob", "Noob"},
        {R"([1, 2])",                                                                               {},                  true,  "Noob",            "Noob", "Noob"},
        {R"({"data": {"Name": "Gone"}})",                                                           {"--status", "404"}, true,  "Noob",            "Noob", "Gone"},
        {"<html>not json</html>",                                                                   {},                  false, "",                "",     ""},
        {R"({"data": {"Name": "Cut"}})",                                                            {"--broken-body"},   false, "",                "",     ""},
    };
    // clang-format on
    for (const ReplyCase& c : cases) {
        SCOPED_TRACE(std::string(c.body) + " " + c.faults.join(' ').toStdString());
        // The fixture serves the body as package.json and records each request it gets.
        FixtureProcess fixture({{"package.json", c.body}}, c.faults);
        ASSERT_TRUE(fixture.started());
        HttpPackageIndex index(fixture.baseUrl());
        const Answers out = ask(index, QStringLiteral("com.orvane.tollen"));
        // Each completion runs exactly once per question.
        ASSERT_EQ(out.icons, 1);
        ASSERT_EQ(out.depictions, 1);
        EXPECT_EQ(out.iconSuccess, c.success);
        EXPECT_EQ(out.icon, QString::fromUtf8(c.icon));
        EXPECT_EQ(out.depictionSuccess, c.success);
        EXPECT_EQ(out.answer.Success, c.success);
        EXPECT_EQ(out.answer.Icon, QString::fromUtf8(c.icon));
        EXPECT_EQ(out.answer.Author, QString::fromUtf8(c.author));
        EXPECT_EQ(out.answer.Name, QString::fromUtf8(c.name));
        // Each request goes to /db/package/ followed by the identifier.
        for (const QJsonObject& request : fixture.requests()) {
            EXPECT_EQ(request["path"].toString(), QStringLiteral("/db/package/com.orvane.tollen"));
            // None of the app's own headers go to the package index.
            EXPECT_FALSE(request["headers"].toObject().contains("Authorization"));
            EXPECT_FALSE(request["headers"].toObject().contains("tweakVersion"));
        }
    }
}

// The identifier is percent-encoded as a single segment: '/' becomes %2F, '?' %3F, '=' %3D, '#'
// %23 and a space %20, so it cannot climb the path or add a query or fragment.
TEST(PackageIndexTest, AnIdentifierIsOnePathSegment) {
    application();
    FixtureProcess fixture({{"package.json", std::string(R"({"data": {"Name": "x"}})")}});
    ASSERT_TRUE(fixture.started());
    HttpPackageIndex index(fixture.baseUrl());
    const Answers out = ask(index, QStringLiteral("a/../b?c=1#d e"));
    EXPECT_TRUE(out.depictionSuccess);
    const auto requests = fixture.requests();
    // Two requests: one for the icon question, one for the depiction question.
    ASSERT_EQ(requests.size(), 2u);
    for (const QJsonObject& request : requests) {
        EXPECT_EQ(request["path"].toString(),
                  QStringLiteral("/db/package/a%2F..%2Fb%3Fc%3D1%23d%20e"));
    }
}

// When no HTTP address can be formed, from "." or ".." as identifier or from a base that is not a
// URL or uses file:, neither question is sent and neither completion ever runs.
TEST(PackageIndexTest, NoRequestAndNoCompletionWhenNoAddressForms) {
    application();
    FixtureProcess fixture({{"package.json", std::string(R"({"data": {}})")}});
    ASSERT_TRUE(fixture.started());
    // clang-format off
    const struct { QString base; QString identifier; } cases[] = {
        {fixture.baseUrl(),            QStringLiteral("..")},
        {fixture.baseUrl(),            QStringLiteral(".")},
        {QStringLiteral("not a url"),  QStringLiteral("com.a")},
        {QStringLiteral("file:///tmp"), QStringLiteral("com.a")},
    };
    // clang-format on
    for (const auto& c : cases) {
        SCOPED_TRACE((c.base + " " + c.identifier).toStdString());
        HttpPackageIndex index(c.base);
        // 300 ms is enough to see that no completion arrives.
        const Answers out = ask(index, c.identifier, 300);
        EXPECT_EQ(out.icons, 0);
        EXPECT_EQ(out.depictions, 0);
    }
    EXPECT_TRUE(fixture.requests().empty());
}

TEST(PackageIndexTest, AnUnreachableIndexFails) {
    application();
    // Nothing is expected to listen on port 1, so both questions fail with empty answers.
    HttpPackageIndex index(QStringLiteral("http://127.0.0.1:1"));
    const Answers out = ask(index, QStringLiteral("com.a"));
    EXPECT_FALSE(out.iconSuccess);
    EXPECT_EQ(out.icon, QString());
    EXPECT_FALSE(out.depictionSuccess);
    EXPECT_EQ(out.answer.Name, QString());
}

TEST(PackageIndexTest, TheHttpIndexFetchesIconsOnlyFromTheWeb) {
    application();
    // The server answers /icon.png with a PNG and every other path with text.
    LoopbackHttpServer server([](const LoopbackHttpServer::Request& request) {
        if (request.path == "/icon.png") {
            return LoopbackHttpServer::response("200 OK", "Content-Type: image/png\r\n",
                                                pngBytes());
        }
        return LoopbackHttpServer::response("200 OK", "", "not an image");
    });
    HttpPackageIndex index(server.origin());
    const std::optional<QImage> web = load(index, server.origin() + "/icon.png");
    ASSERT_TRUE(web.has_value());
    EXPECT_EQ(web->size(), QSize(16, 16));
    // A body that is not an image loads nothing.
    EXPECT_FALSE(load(index, server.origin() + "/text").has_value());

    // A file the app could read is never read when the index names it.
    TempDir folder;
    // A real PNG on disk, readable by the app, so a refusal cannot be put down to a missing file.
    const QString file = QString::fromStdString((folder / "icon.png").string());
    QFile out(file);
    ASSERT_TRUE(out.open(QIODevice::WriteOnly));
    out.write(pngBytes());
    out.close();
    // file: URLs, bare paths and qrc: resources are refused alike.
    EXPECT_FALSE(load(index, QUrl::fromLocalFile(file).toString()).has_value());
    EXPECT_FALSE(load(index, file).has_value());
    EXPECT_FALSE(load(index, "qrc:/symbols/trash.svg").has_value());
    // Only the two web loads reached the server.
    EXPECT_EQ(server.requests().size(), 2u);
}

// An icon named by the index is fetched where it is named, and a redirect is followed only
// within that address's origin: one to another host (another loopback port is another origin) is
// refused before the other host is asked anything, by the index's own fetch of the icon as much
// as by loading its address.
TEST(PackageIndexTest, AnIconFollowsNoRedirectOffItsOrigin) {
    // The other server always answers with a PNG, so any request it gets would be visible in its
    // log.
    application();
    LoopbackHttpServer other([](const LoopbackHttpServer::Request&) {
        return LoopbackHttpServer::response("200 OK", "Content-Type: image/png\r\n", pngBytes());
    });
    // The index names the icon on the other server, redirects /moved.png within its own origin and
    // /away.png to the other server.
    LoopbackHttpServer index([&](const LoopbackHttpServer::Request& request) {
        if (request.path.startsWith("/db/package/")) {
            return LoopbackHttpServer::response(
                "200 OK", "Content-Type: application/json\r\n",
                R"({"data": {"Icon": ")" + other.origin().toUtf8() + R"(/icon.png"}})");
        }
        if (request.path == "/icon.png") {
            return LoopbackHttpServer::response("200 OK", "Content-Type: image/png\r\n",
                                                pngBytes());
        }
        if (request.path == "/moved.png") {
            return LoopbackHttpServer::response("302 Found", "Location: /icon.png\r\n", "");
        }
        if (request.path == "/away.png") {
            return LoopbackHttpServer::response(
                "302 Found", "Location: " + other.origin().toUtf8() + "/icon.png\r\n", "");
        }
        return LoopbackHttpServer::response("404 Not Found", "", "");
    });
    HttpPackageIndex packages(index.origin());

    // A same-origin redirect is followed and gives the 16 by 16 icon.
    const std::optional<QImage> within = load(packages, index.origin() + "/moved.png");
    ASSERT_TRUE(within.has_value());
    EXPECT_EQ(within->size(), QSize(16, 16));
    // The cross-origin redirect is refused, and the other server was never asked.
    EXPECT_FALSE(load(packages, index.origin() + "/away.png").has_value());
    EXPECT_TRUE(other.requests().empty());

    // Named by the index itself, the other host is where the icon lives: that is no redirect.
    const Answers named = ask(packages, QStringLiteral("com.orvane.tollen"));
    ASSERT_TRUE(named.iconSuccess);
    // The icon address from the depiction is kept as the index gave it.
    ASSERT_EQ(named.icon, other.origin() + "/icon.png");
    EXPECT_TRUE(load(packages, named.icon).has_value());
    // Loading the named icon is the other server's only request.
    EXPECT_EQ(other.requests().size(), 1u);
}

// A process runner that answers from a script and keeps what it was asked.
class ScriptedRunner final : public ProcessRunner {
public:
    // Every run returns the same scripted output.
    explicit ScriptedRunner(std::string output) : m_output(std::move(output)) {}
    // Each call is logged under the lock, so runs() can read while the index may still be calling
    // run.
    Result<std::string> run(const std::string& program,
                            const std::vector<std::string>& arguments) override {
        std::lock_guard guard(m_mutex);
        m_runs.push_back({program, arguments});
        return m_output;
    }
    // start always succeeds and runs nothing; the local index is only tested through run.
    Status start(const std::string&, const std::vector<std::string>&) override { return success(); }
    void stopThisProcess() override {}
    // Returns a copy taken under the lock.
    std::vector<std::pair<std::string, std::vector<std::string>>> runs() const {
        std::lock_guard guard(m_mutex);
        return m_runs;
    }

private:
    std::string m_output;
    mutable std::mutex m_mutex;  // guards m_runs
    std::vector<std::pair<std::string, std::vector<std::string>>> m_runs;
};

// The catalog is read from the AppStream fixture folder given by PELLOX_APPSTREAM_FIXTURE.
std::shared_ptr<AppStreamIcons> fixtureCatalog() {
    return AppStreamIcons::fromCatalog(PELLOX_APPSTREAM_FIXTURE);
}

TEST(PackageIndexTest, TheLocalIndexAnswersFromDpkg) {
    application();
    // A real runner, so the local index asks this machine's dpkg.
    QtProcessRunner runner;
    LocalPackageIndex index(runner, fixtureCatalog());
    // dpkg itself is on every machine that can install this app.
    const Answers known = ask(index, QStringLiteral("dpkg"));
    EXPECT_TRUE(known.depictionSuccess);
    // The maintainer field carries an address, so a real answer contains '@'.
    EXPECT_TRUE(known.answer.Author.contains(QLatin1Char('@')))
        << known.answer.Author.toStdString();
    EXPECT_FALSE(known.answer.Name.isEmpty());
    EXPECT_NE(known.answer.Name, QStringLiteral("Noob"));
    // The name is taken as one line, without the summary's continuation lines.
    EXPECT_FALSE(known.answer.Name.contains(QLatin1Char('\n')));

    // A package dpkg does not know fails both questions with empty texts.
    const Answers unknown = ask(index, QStringLiteral("pellox-no-such-package-here"));
    EXPECT_FALSE(unknown.iconSuccess);
    EXPECT_EQ(unknown.icon, QString());
    EXPECT_FALSE(unknown.depictionSuccess);
    EXPECT_EQ(unknown.answer.Author, QString());
}

TEST(PackageIndexTest, TheLocalIndexAsksDpkgOnlyAboutPackageNames) {
    application();
    // Fields are separated by \x1f and each package ends with a newline; this output names package
    // "x".
    ScriptedRunner runner("x\x1fNobody\x1fNothing\n");
    // No catalog, so only dpkg is consulted.
    LocalPackageIndex index(runner, nullptr);
    // clang-format off
    const char* refused[] = {"com.orvane/tollen", "*", "-a", "Com.Upper", "a b", "a", "", "pkg:"};
    // clang-format on
    for (const char* identifier : refused) {
        SCOPED_TRACE(identifier);
        const Answers out = ask(index, QString::fromUtf8(identifier));
        EXPECT_FALSE(out.depictionSuccess);
    }
    // None of the refused identifiers led to a run.
    EXPECT_TRUE(runner.runs().empty());

    const Answers asked = ask(index, QStringLiteral("com.orvane.tollen"));
    EXPECT_FALSE(asked.depictionSuccess);  // the script's output names another package
    const auto runs = runner.runs();
    // Two runs: one for the icon question and one for the depiction question.
    ASSERT_EQ(runs.size(), 2u);
    EXPECT_EQ(runs[0].first, "/usr/bin/dpkg-query");
    EXPECT_EQ(runs[0].second.back(), "com.orvane.tollen");
    // "--" comes just before the name, so the name is never read as an option.
    EXPECT_EQ(runs[0].second[runs[0].second.size() - 2], "--");
}

// clang-format off
struct ParseCase { const char* output; const char* package; bool found; const char* maintainer; const char* summary; };
// clang-format on

TEST(PackageIndexTest, DpkgOutputIsReadPerPackage) {
    // clang-format off
    const ParseCase cases[] = {
        {"tollen\x1f" "Ann <a@x>\x1f" "Does things\n",                          "tollen",       true,  "Ann <a@x>", "Does things"},
        {"libc6\x1f" "G <g@x>\x1f" "C library\nlibc6\x1f" "G <g@x>\x1f" "C library\n", "libc6:amd64",  true,  "G <g@x>",   "C library"},
        {"other\x1f" "B\x1f" "Other\n",                                          "tollen",       false, "",          ""},
        {"tollen\x1f" "\x1f" "\n",                                               "tollen",       true,  "",          ""},
        {"",                                                                     "tollen",       false, "",          ""},
    };
    // clang-format on
    for (const ParseCase& c : cases) {
        SCOPED_TRACE(c.package);
        // parse takes the output and the package asked about, and gives the first matching line's
        // fields or nothing.
        const auto package = LocalPackageIndex::parse(c.output, QString::fromUtf8(c.package));
        ASSERT_EQ(package.has_value(), c.found);
        // A missing package has no fields to compare.
        if (!package) continue;
        EXPECT_EQ(package->maintainer, QString::fromUtf8(c.maintainer));
        EXPECT_EQ(package->summary, QString::fromUtf8(c.summary));
    }
}

TEST(PackageIndexTest, MissingFieldsOfAKnownPackageReadNoob) {
    application();
    // A known package with empty maintainer and summary fields.
    ScriptedRunner runner("tollen\x1f\x1f\n");
    LocalPackageIndex index(runner, fixtureCatalog());
    const Answers out = ask(index, QStringLiteral("tollen"));
    EXPECT_TRUE(out.depictionSuccess);
    // Empty fields read "Noob", as a missing field does in the HTTP index.
    EXPECT_EQ(out.answer.Author, QStringLiteral("Noob"));
    EXPECT_EQ(out.answer.Name, QStringLiteral("Noob"));
    EXPECT_EQ(out.answer.Icon, QStringLiteral("Noob"));
    // With no catalog entry for the package, the icon answer still succeeds, with "Noob".
    EXPECT_TRUE(out.iconSuccess);
    EXPECT_EQ(out.icon, QStringLiteral("Noob"));
}

TEST(PackageIndexTest, TheLocalIndexGivesAppStreamIcons) {
    application();
    QtProcessRunner runner;
    LocalPackageIndex index(runner, fixtureCatalog());
    // The catalog maps the dpkg package to this 64 by 64 file, and the answer gives it as a file:
    // URL.
    const QString iconFile =
        QDir(PELLOX_APPSTREAM_FIXTURE).filePath("icons/pellox-fixture/64x64/dpkg_dpkg.png");
    const Answers out = ask(index, QStringLiteral("dpkg"));
    EXPECT_TRUE(out.iconSuccess);
    EXPECT_EQ(out.icon, QUrl::fromLocalFile(iconFile).toString());
    EXPECT_EQ(out.answer.Icon, out.icon);
    // The local index loads the file its catalog named.
    const std::optional<QImage> image = load(index, out.icon);
    ASSERT_TRUE(image.has_value());
    EXPECT_EQ(image->size(), QSize(64, 64));

    // A package whose icon file is missing has none; files the catalog does not name are not read.
    const Answers missing = ask(index, QStringLiteral("coreutils"));
    // coreutils is in the catalog but its file is missing, so the answer succeeds with "Noob".
    EXPECT_TRUE(missing.iconSuccess);
    EXPECT_EQ(missing.icon, QStringLiteral("Noob"));
    const QString unlisted =
        QDir(PELLOX_APPSTREAM_FIXTURE).filePath("icons/pellox-fixture/64x64/unlisted.png");
    // A file in the same folder that the catalog does not name is never loaded.
    EXPECT_FALSE(load(index, QUrl::fromLocalFile(unlisted).toString()).has_value());
    // The local index loads no web address.
    EXPECT_FALSE(load(index, QStringLiteral("https://example.org/x.png")).has_value());
}

}  // namespace
}  // namespace pellox::test
