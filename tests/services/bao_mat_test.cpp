/*
 * Checks that text sealed with the device key opens again only under the same key file and
 * identity, and that bad input yields an empty optional. The key path and identity are
 * process-wide settings, so they are set before each test and reset after it.
 */
#include <sys/stat.h>

#include <QFile>
#include <QTemporaryDir>
#include <QTest>

#include "platform/bao_ve_du_lieu.h"
#include "services/bao_mat_windows.h"
#include "test_registry.h"

class BaoMatTest : public QObject {
  Q_OBJECT
  std::unique_ptr<QTemporaryDir> dir_;
  // Nothing here creates the "keys" folder; sealing has to make it along with the key.
  QString keyPath() const { return dir_->path() + "/keys/device.key"; }

 private slots:
  void init() {
    // A new folder for each test means no key is left from the one before.
    dir_ = std::make_unique<QTemporaryDir>();
    bao_ve_du_lieu::setKeyFile(keyPath().toStdString());
    bao_ve_du_lieu::setIdentity("", "");
  }
  void cleanup() {
    bao_ve_du_lieu::setKeyFile("");
    bao_ve_du_lieu::setIdentity("", "");
  }

  void roundTripWithPrivateKeyFile() {
    const QString token = QStringLiteral("eyJ.tôken-ă");
    const auto sealed = BaoMatWindows::boc(token);
    QVERIFY(sealed.has_value());
    QVERIFY(!sealed->contains("tôken"));
    QVERIFY(BaoMatWindows::boc(token) != sealed);  // a fresh nonce each time
    QCOMPARE(BaoMatWindows::moBoc(*sealed), std::optional<QString>(token));
    struct stat st {};
    QCOMPARE(::stat(QFile::encodeName(keyPath()).constData(), &st), 0);
    // The mask drops the file type bits, leaving read and write for the owner alone.
    QCOMPARE(int(st.st_mode & 0777), 0600);
  }

  void failuresGiveNone() {
    QVERIFY(!BaoMatWindows::boc(QString()));
    QVERIFY(!BaoMatWindows::moBoc(QString()));
    QVERIFY(!BaoMatWindows::moBoc("not base64 !!"));
    // No key yet: nothing opens, and no key is made by a read.
    QVERIFY(!BaoMatWindows::moBoc(QByteArray(60, 'x').toBase64()));
    QVERIFY(!QFile::exists(keyPath()));

    const QString sealed = *BaoMatWindows::boc("tok");
    QByteArray raw = QByteArray::fromBase64(sealed.toLatin1());
    // Flips the lowest bit of the last byte, so the blob keeps its length and valid base64 yet
    // must be refused.
    raw[raw.size() - 1] = char(raw[raw.size() - 1] ^ 1);
    QVERIFY(!BaoMatWindows::moBoc(raw.toBase64()));

    // Another machine, another user, or another key file: the blob does not open.
    bao_ve_du_lieu::setIdentity("another-machine", "");
    QVERIFY(!BaoMatWindows::moBoc(sealed));
    bao_ve_du_lieu::setIdentity("", "uid:99999");
    QVERIFY(!BaoMatWindows::moBoc(sealed));
    bao_ve_du_lieu::setIdentity("", "");
    // Opening again under the first identity shows that the refusals came from the identity, not
    // from a damaged blob.
    QVERIFY(BaoMatWindows::moBoc(sealed).has_value());
    bao_ve_du_lieu::setKeyFile((dir_->path() + "/other.key").toStdString());
    QVERIFY(!BaoMatWindows::moBoc(sealed));
  }

  void invalidUtf8GivesNone() {
    // Bytes that are not UTF-8, sealed directly.
    const auto sealed = bao_ve_du_lieu::bocBytes(std::string("\xff\xfe", 2));
    QVERIFY(sealed.has_value());
    const QByteArray b64 = QByteArray(sealed->data(), qsizetype(sealed->size())).toBase64();
    // The blob itself is sound, but 0xFF and 0xFE never occur in UTF-8, so the result is none
    // rather than text with replacement characters.
    QVERIFY(!BaoMatWindows::moBoc(QString::fromLatin1(b64)));
  }
};
VP_TEST(BaoMatTest)
#include "bao_mat_test.moc"
