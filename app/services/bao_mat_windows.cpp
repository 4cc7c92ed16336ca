/*
 * Seals a text into Base64 and opens it again through the platform's byte-level protection; every
 * failure, an exception included, comes back as none.
 */
#include "services/bao_mat_windows.h"

#include <QByteArray>
#include <QStringDecoder>

#include "platform/bao_ve_du_lieu.h"

std::optional<QString> BaoMatWindows::boc(const QString& text) {
  try {
    if (text.isEmpty()) return std::nullopt;
    const QByteArray utf8 = text.toUtf8();
    auto sealed = bao_ve_du_lieu::bocBytes(std::string(utf8.constData(), size_t(utf8.size())));
    if (!sealed) return std::nullopt;
    return QString::fromLatin1(QByteArray(sealed->data(), qsizetype(sealed->size())).toBase64());
  } catch (...) {
    return std::nullopt;
  }
}

std::optional<QString> BaoMatWindows::moBoc(const QString& protectedText) {
  try {
    if (protectedText.isEmpty()) return std::nullopt;
    // Strict decoding: a stray character fails the whole input instead of being skipped, so text
    // that is not Base64 never reaches moBytes.
    auto decoded = QByteArray::fromBase64Encoding(protectedText.toLatin1(), QByteArray::AbortOnBase64DecodingErrors);
    if (!decoded || decoded.decoded.isEmpty()) return std::nullopt;
    const QByteArray& bytes = decoded.decoded;
    auto plain = bao_ve_du_lieu::moBytes(std::string(bytes.constData(), size_t(bytes.size())));
    if (!plain) return std::nullopt;
    QStringDecoder utf8(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    const QString text = utf8(QByteArrayView(plain->data(), qsizetype(plain->size())));
    // Without this check, bytes that are not UTF-8 would come back as text with replacement
    // characters.
    if (utf8.hasError()) return std::nullopt;
    return text;
  } catch (...) {
    return std::nullopt;
  }
}
