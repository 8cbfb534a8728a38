// The tool's texts are 8-bit (the devices' and the log's code page, Latin-1);
// file paths are in the file system's own encoding.
#ifndef FIXWELL_TEXT_CODEC_H
#define FIXWELL_TEXT_CODEC_H

#include <QFile>
#include <QString>
#include <string>
#include <string_view>

namespace fixwell {

inline QString fromToolText(std::string_view text) {
    return QString::fromLatin1(text.data(), static_cast<qsizetype>(text.size()));
}

inline std::string toToolText(const QString& text) {
    return text.toLatin1().toStdString();
}

inline std::string toFilePath(const QString& path) {
    return QFile::encodeName(path).toStdString();
}

}  // namespace fixwell

#endif
