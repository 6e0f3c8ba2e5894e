#pragma once

#include <QString>
#include <QTextDocument>
#include <QUrl>
#include <QVariant>

namespace pellox {

// A text document for Markdown that came from a server. It is rendered with every HTML block and
// inline dropped, its images are removed, and it loads no resource at all: Qt's document would
// otherwise read any local file, resource or address that an image names (a "file:///dev/zero"
// image never ends). Links stay as anchors; following one is the viewer's choice.
class PolicyDocument : public QTextDocument {
    Q_OBJECT
public:
    explicit PolicyDocument(QObject* parent = nullptr);

    // Replaces the content with `markdown` rendered as above.
    void setPolicyMarkdown(const QString& markdown);

    // The schemes a link may be opened with, outside the app: http, https and mailto.
    static bool isOpenableLink(const QUrl& url);

protected:
    // Refuses every resource, whatever its scheme.
    QVariant loadResource(int type, const QUrl& name) override;
};

}  // namespace pellox
