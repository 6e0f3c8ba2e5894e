/*
 * Renders server Markdown with HTML switched off, then deletes every image it produced, checks
 * which link schemes may be opened, and refuses every resource the document asks for.
 */
#include "app/intro/PolicyDocument.h"

#include <QTextBlock>
#include <QTextCursor>
#include <QTextFragment>
#include <vector>

namespace pellox {

PolicyDocument::PolicyDocument(QObject* parent) : QTextDocument(parent) {}

void PolicyDocument::setPolicyMarkdown(const QString& markdown) {
    setMarkdown(markdown, QTextDocument::MarkdownFeatures(QTextDocument::MarkdownDialectGitHub |
                                                          QTextDocument::MarkdownNoHTML));
    // An image would be drawn as a broken-picture sign at best; it goes, together with the
    // address it names.
    std::vector<int> images;
    // Positions are only collected while walking the blocks, because deleting text here would
    // shift the fragments still being iterated.
    for (QTextBlock block = begin(); block.isValid(); block = block.next()) {
        for (auto it = block.begin(); !it.atEnd(); ++it) {
            const QTextFragment fragment = it.fragment();
            if (fragment.isValid() && fragment.charFormat().isImageFormat()) {
                // One fragment can hold several image characters that share a format, so each of
                // its positions is recorded, not just the first.
                for (int i = 0; i < fragment.length(); ++i)
                    images.push_back(fragment.position() + i);
            }
        }
    }
    QTextCursor cursor(this);
    // Removing from the last position backwards keeps the earlier ones valid: with images at 5 and
    // 9, deleting 9 first leaves 5 where it was.
    for (auto it = images.rbegin(); it != images.rend(); ++it) {
        cursor.setPosition(*it);
        cursor.setPosition(*it + 1, QTextCursor::KeepAnchor);
        cursor.removeSelectedText();
    }
}

// The scheme is lowercased first, so "HTTPS:" passes too; an invalid URL fails whatever its
// scheme.
bool PolicyDocument::isOpenableLink(const QUrl& url) {
    const QString scheme = url.scheme().toLower();
    return url.isValid() && (scheme == QLatin1String("http") || scheme == QLatin1String("https") ||
                             scheme == QLatin1String("mailto"));
}

// An empty QVariant for every type and name means no image, style sheet or other resource is ever
// read.
QVariant PolicyDocument::loadResource(int, const QUrl&) {
    return {};
}

}  // namespace pellox
