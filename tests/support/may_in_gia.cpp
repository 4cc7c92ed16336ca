/*
 * Cuts a byte stream into ESC/POS commands and either plays a printer over TCP or turns the bytes
 * into text lines and pictures. Socket data reaches xuLy, which answers queries through traLoi and
 * keeps the rest as print data in the connection's record. The live parser and the static decoders
 * all step through bytes with doDaiLenh, so a command's length is defined in one place. A length
 * of 0 makes them stop: xuLy keeps the tail for the next chunk, the decoders drop it.
 */
#include "may_in_gia.h"

#include <algorithm>
#include <cstring>

#include <poll.h>
#include <sys/socket.h>

#include <qrencode.h>

#include <QFont>
#include <QPainter>
#include <QPointer>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTimer>

namespace {

// The length of the command at the start of b, or 0 when it is not complete yet. Plain bytes
// count 1.
qsizetype doDaiLenh(const QByteArray& b, qsizetype i) {
  const qsizetype n = b.size() - i;
  const auto at = [&](qsizetype k) { return static_cast<quint8>(b[i + k]); };
  const quint8 c = at(0);
  if (c == 0x10) return n >= 3 ? 3 : 0;  // DLE EOT n
  if (c == 0x1B) {
    if (n < 2) return 0;
    switch (at(1)) {
      case '@': return 2;
      case 'B': return n >= 4 ? 4 : 0;
      default: return n >= 3 ? 3 : 0;  // ESC a, ESC E, ESC -, ESC d ...
    }
  }
  if (c == 0x1D) {
    if (n < 2) return 0;
    switch (at(1)) {
      case 'V': {
        if (n < 3) return 0;
        // The cuts numbered 65 and 66 carry one more byte than the others: GS V 66 0 is four
        // bytes, GS V 0 is three.
        return (at(2) == 65 || at(2) == 66) ? (n >= 4 ? 4 : 0) : 3;
      }
      case 'k': {
        if (n < 3) return 0;
        // From 65 up the barcode has a length byte: with 12 there, the command is 4 + 12 = 16
        // bytes. Below 65 the data runs to a NUL, which counts as part of the command.
        if (at(2) >= 65) {
          if (n < 4) return 0;
          const qsizetype len = 4 + at(3);
          return n >= len ? len : 0;
        }
        for (qsizetype k = 3; k < n; ++k)
          if (at(k) == 0) return k + 1;
        return 0;
      }
      case '(': {
        if (n < 5) return 0;
        // The two size bytes are low first: 3 and 0 give 5 + 3 = 8 bytes in all.
        const qsizetype len = 5 + at(3) + 256 * at(4);
        return n >= len ? len : 0;
      }
      case 'v': {
        if (n < 8) return 0;
        // Bytes per row times rows after an 8-byte head: 72 by 24 gives 8 + 1728 = 1736. The cast
        // comes before the product because two 16-bit sizes can overflow an int.
        const qsizetype len = 8 + qsizetype(at(4) + 256 * at(5)) * (at(6) + 256 * at(7));
        return n >= len ? len : 0;
      }
      default: return n >= 3 ? 3 : 0;  // GS ! n, GS r n, GS I n, GS h, GS w, GS H ...
    }
  }
  return 1;
}

}  // namespace

MayInGia::MayInGia(QObject* parent) : QObject(parent), server_(new QTcpServer(this)) {
  // One signal may stand for several waiting connections, so the loop takes them until none is
  // left. The index taken here ties the socket's handlers to its record.
  connect(server_, &QTcpServer::newConnection, this, [this] {
    while (QTcpSocket* s = server_->nextPendingConnection()) {
      const int index = int(ketNoi_.size());
      ketNoi_.append(KetNoi{});
      cho_.append(QByteArray());
      s->setParent(this);
      ++mo_;
      // Slow or fast is chosen once, when the connection is accepted. Setting docCham later does
      // not slow a connection that opened fast.
      if (docCham > 0) {
        // Without this limit Qt would pull everything out of the kernel into its own buffer, and
        // the sender would never feel the slow reader.
        s->setReadBufferSize(docCham);
        s->setSocketOption(QAbstractSocket::ReceiveBufferSizeSocketOption, docCham);
        auto* t = new QTimer(s);
        connect(t, &QTimer::timeout, this, [this, index, s] {
          qint64 n = docCham;
          // A rate changed meanwhile holds from now on.
          if (n > s->readBufferSize()) s->setReadBufferSize(n);
          // Cuts the last read to what the limit leaves: with docToiDa 1000, 960 received and
          // docCham 100, it reads 40. After that n is 0 and the timer reads nothing.
          if (docToiDa > 0) n = std::min<qint64>(n, docToiDa - ketNoi_[index].nhan.size());
          if (s->isOpen() && n > 0) xuLy(index, s, s->read(n));
        });
        t->start(docChamMs);
      } else {
        connect(s, &QTcpSocket::readyRead, this, [this, index, s] { nhan(index, s); });
      }
      connect(s, &QTcpSocket::disconnected, this, [this, index, s] {
        // Takes what still lies in the socket's buffer, such as bytes the slow timer had not
        // reached, before the record is announced as complete.
        nhan(index, s);
        // The socket is still emitting its signal here, so it cannot be deleted directly.
        s->deleteLater();
        --mo_;
        emit dongKetNoi(index);
      });
      if (dongSauMs > 0) {
        // The peer may close first and the socket be deleted before the timer fires; the QPointer
        // is then null.
        QPointer<QTcpSocket> p(s);
        QTimer::singleShot(dongSauMs, this, [p] {
          if (p) p->disconnectFromHost();
        });
      }
    }
  });
}

// Stopping here, while the members still exist, lets the disconnected handlers that abort sets off
// use the records and buffers.
MayInGia::~MayInGia() { dung(); }

bool MayInGia::batDau(quint16 port, const QHostAddress& address) {
  if (!server_->listen(address, port)) return false;
  if (docCham > 0) {
    // The accepted connections take the listener's receive buffer (their first window).
    const int size = docCham;
    ::setsockopt(int(server_->socketDescriptor()), SOL_SOCKET, SO_RCVBUF, &size, sizeof size);
  }
  return true;
}

void MayInGia::dung() {
  server_->close();
  for (QTcpSocket* s : findChildren<QTcpSocket*>()) s->abort();
}

quint16 MayInGia::port() const { return server_->serverPort(); }

bool MayInGia::ranh() const {
  if (mo_ > 0 || server_->hasPendingConnections()) return false;
  if (!server_->isListening()) return true;
  // A connection the kernel completed waits in the listen queue until the loop accepts it.
  pollfd p{int(server_->socketDescriptor()), POLLIN, 0};
  // The zero time-out only asks and does not wait. A waiting connection gives 1 and an error -1,
  // and both count as not idle.
  return ::poll(&p, 1, 0) == 0;
}

// Joins by order of acceptance, not of arrival: when two connections print at once, the first
// one's bytes still come out whole before the second's.
QByteArray MayInGia::duLieu() const {
  QByteArray out;
  for (const KetNoi& k : ketNoi_) out += k.duLieu;
  return out;
}

void MayInGia::traLoi(QTcpSocket* s, const std::optional<QByteArray>& bytes, int treThem) {
  if (!bytes) return;
  const int tre = kichBan.treMs + treThem;
  if (tre <= 0) {
    s->write(*bytes);
    return;
  }
  QPointer<QTcpSocket> p(s);
  // The caller's bytes may be gone when the timer fires, so the delayed write holds its own copy.
  // The socket may also have closed by then, hence the pointer and state checks.
  const QByteArray b = *bytes;
  QTimer::singleShot(tre, this, [p, b] {
    if (p && p->state() == QAbstractSocket::ConnectedState) p->write(b);
  });
}

void MayInGia::nhan(int index, QTcpSocket* s) {
  if (s->isReadable()) xuLy(index, s, s->readAll());
}

// Each chunk is added to the raw record, then parsed together with the unfinished tail of the
// chunk before. A cut split as GS | V 0 is thus recognised only when its last byte arrives.
void MayInGia::xuLy(int index, QTcpSocket* s, const QByteArray& chunk) {
  if (chunk.isEmpty() || index >= ketNoi_.size()) return;
  KetNoi& k = ketNoi_[index];
  k.nhan += chunk;
  QByteArray& b = cho_[index];
  b += chunk;
  qsizetype i = 0;
  bool coIn = false;
  while (i < b.size()) {
    const qsizetype len = doDaiLenh(b, i);
    if (len == 0) break;
    const QByteArray cmd = b.mid(i, len);
    i += len;
    const auto c0 = static_cast<quint8>(cmd[0]);
    // Chosen anew for each command, so a query that follows print data in the same chunk already
    // gets the later status.
    const TrangThai& tt = (!k.duLieu.isEmpty() && kichBan.sau) ? *kichBan.sau : kichBan.truoc;
    // The status answer, repeated as the script says.
    const auto tl = [this, s](std::optional<quint8> v) {
      if (!v) return;
      const int n = std::max(kichBan.soLanTraLoi, 1);
      if (kichBan.treLapMs <= 0) {
        traLoi(s, QByteArray(n, static_cast<char>(*v)));
        return;
      }
      // Delays count from now, not from the previous answer: with treMs 20, treLapMs 50 and three
      // answers they go out after 20, 70 and 120 ms.
      for (int i = 0; i < n; ++i) traLoi(s, QByteArray(1, static_cast<char>(*v)), i * kichBan.treLapMs);
    };
    if (c0 == 0x10 && static_cast<quint8>(cmd[1]) == 0x04) {
      const int n = static_cast<quint8>(cmd[2]);
      k.hoi << QStringLiteral("eot%1").arg(n);
      // Only queries 2 and 4 are scripted. Other numbers always get 0x12, even when the scripted
      // ones are silent.
      tl(n == 2 ? tt.eot2 : n == 4 ? tt.eot4 : std::optional<quint8>(0x12));
      continue;
    }
    if (c0 == 0x1D && cmd.size() == 3 && cmd[1] == 'r') {
      k.hoi << QStringLiteral("gs");
      tl(tt.gs);
      continue;
    }
    if (c0 == 0x1D && cmd.size() == 3 && cmd[1] == 'I') {
      const int n = static_cast<quint8>(cmd[2]);
      k.hoi << QStringLiteral("gsI%1").arg(n);
      const std::optional<QByteArray>& a = n == 66 ? kichBan.hang : n == 67 ? kichBan.model : kichBan.fw;
      if (a) traLoi(s, QByteArray("_") + *a + QByteArray(1, '\0'));
      continue;
    }
    k.duLieu += cmd;
    coIn = true;
  }
  b.remove(0, i);
  // One signal for the whole chunk, however many commands it held, and none when it held only
  // queries.
  if (coIn) emit coDuLieu(index);
}

QList<QImage> MayInGia::anhRaster(const QByteArray& b) {
  struct Dai {
    int n, h;
    QByteArray bits;
  };
  QList<QList<Dai>> groups;
  qsizetype i = 0;
  bool noiTiep = false;  // the previous command was a band
  while (i < b.size()) {
    const qsizetype len = doDaiLenh(b, i);
    if (len == 0) break;
    const QByteArray cmd = b.mid(i, len);
    i += len;
    if (static_cast<quint8>(cmd[0]) == 0x1D && cmd.size() >= 8 && cmd[1] == 'v') {
      Dai d{static_cast<quint8>(cmd[4]) + 256 * static_cast<quint8>(cmd[5]),
            static_cast<quint8>(cmd[6]) + 256 * static_cast<quint8>(cmd[7]), cmd.mid(8)};
      // Any command between two bands, even a line feed, clears noiTiep and starts a new picture.
      // Two adjacent bands of 72 bytes by 24 rows become one image of 576 x 48.
      if (noiTiep && !groups.isEmpty() && groups.last().last().n == d.n) groups.last() << d;
      else groups << QList<Dai>{d};
      noiTiep = true;
    } else {
      noiTiep = false;
    }
  }
  QList<QImage> out;
  for (const QList<Dai>& g : groups) {
    int h = 0;
    for (const Dai& d : g) h += d.h;
    const int n = g.first().n;
    if (n <= 0 || h <= 0) continue;
    QImage img(n * 8, h, QImage::Format_Mono);
    img.setColor(0, qRgb(255, 255, 255));
    img.setColor(1, qRgb(0, 0, 0));
    int y = 0;
    // Copied row by row because QImage pads each scan line to 4 bytes: a 50-byte row sits in a
    // 52-byte line.
    for (const Dai& d : g)
      for (int r = 0; r < d.h; ++r, ++y) memcpy(img.scanLine(y), d.bits.constData() + qsizetype(r) * n, size_t(n));
    out << img;
  }
  return out;
}

QStringList MayInGia::giaiMa(const QByteArray& b) {
  QStringList out;
  QString line;
  bool coDong = false;  // text was seen since the last line feed
  QByteArray qr;
  const auto xong = [&] {
    while (line.endsWith(QLatin1Char(' '))) line.chop(1);
    out << line;
    line.clear();
    coDong = false;
  };
  qsizetype i = 0;
  while (i < b.size()) {
    qsizetype len = doDaiLenh(b, i);
    if (len == 0) break;  // an incomplete command at the end
    const QByteArray cmd = b.mid(i, len);
    i += len;
    const auto c0 = static_cast<quint8>(cmd[0]);
    if (c0 == '\n') {
      xong();
    } else if (c0 == 0x1B && cmd.size() >= 2 && cmd[1] == 'B') {
      out << QStringLiteral("[beep x%1]").arg(static_cast<quint8>(cmd[2]));
    } else if (c0 == 0x1D && cmd[1] == 'V') {
      // Text not yet ended by a line feed is put out first, so that it stands above the cut.
      if (coDong) xong();
      out << QStringLiteral("[cut]");
    } else if (c0 == 0x1D && cmd[1] == 'k') {
      // Drops the head, and in the NUL-ended form also the closing NUL.
      const QByteArray data = static_cast<quint8>(cmd[2]) >= 65 ? cmd.mid(4) : cmd.mid(3, cmd.size() - 4);
      QString digits;
      qsizetype k = 0;
      // In code set C each byte holds two digits, padded with a zero: bytes 12 and 7 read as
      // "1207".
      if (data.startsWith("{C")) {
        for (k = 2; k < data.size(); ++k) digits += QStringLiteral("%1").arg(static_cast<quint8>(data[k]), 2, 10, QLatin1Char('0'));
      } else {
        digits = QString::fromLatin1(data);
      }
      out << "[barcode] " + digits;
    } else if (c0 == 0x1D && cmd[1] == '(' && cmd.size() >= 8 && cmd[2] == 'k') {
      const quint8 fn = static_cast<quint8>(cmd[6]);
      // Storing and printing are separate commands: 80 keeps the text after the 8-byte head and 81
      // puts out what was kept last.
      if (fn == 80) qr = cmd.mid(8);
      else if (fn == 81) out << "[QR] " + QString::fromLatin1(qr);
    } else if (c0 == 0x1D && cmd[1] == 'v') {
      const int w = (static_cast<quint8>(cmd[4]) + 256 * static_cast<quint8>(cmd[5])) * 8;
      const int h = static_cast<quint8>(cmd[6]) + 256 * static_cast<quint8>(cmd[7]);
      out << QStringLiteral("[image %1x%2]").arg(w).arg(h);
    } else if (c0 >= 0x20) {
      line += QChar(c0);  // single-byte text (Latin-1)
      coDong = true;
    }
  }
  if (coDong) xong();
  return out;
}

namespace {

// One piece of the printout: an image placed at its left edge, or a gap of white lines.
struct Manh {
  QImage anh;  // empty: a gap
  int cao = 0;
  int trai = 0;
};

// The left edge for alignment 1 (centre), 2 (right) or else left. 300 dots on a 576-dot paper
// start at 138 or 276; a piece wider than the paper starts at 0.
int leTrai(int can, int rong, int giay) {
  if (can == 1) return std::max(0, (giay - rong) / 2);
  if (can == 2) return std::max(0, giay - rong);
  return 0;
}

}  // namespace

// Runs over the bytes twice: alignment and wrapping need the paper width, which a later image may
// set. The second pass collects pieces from top to bottom, and the page is made once their total
// height is known.
QImage MayInGia::anhBanIn(const QByteArray& b, int rong) {
  // The paper width: the widest raster band.
  int giay = 0;
  for (qsizetype i = 0; i < b.size();) {
    const qsizetype len = doDaiLenh(b, i);
    if (len == 0) break;
    if (static_cast<quint8>(b[i]) == 0x1D && len >= 8 && b[i + 1] == 'v')
      giay = std::max(giay, 8 * (static_cast<quint8>(b[i + 4]) + 256 * static_cast<quint8>(b[i + 5])));
    i += len;
  }
  if (giay <= 0) giay = rong;

  constexpr int kO = 12, kDong = 24;  // a font A cell
  struct KyTu {
    char c;
    bool dam, gach, ngang, doc;  // double width, double height
  };
  QList<Manh> out;
  QList<KyTu> line;
  bool dam = false, gach = false, ngang = false, doc = false, coDong = false;
  int can = 0, coQr = 3, mucQr = QR_ECLEVEL_L, caoVach = 162;
  QByteArray qr;
  // One printed row of characters, from..to_ of the line.
  const auto veHang = [&](qsizetype from, qsizetype to_) {
    // One tall character makes the whole row 48 dots high.
    int w = 0, h = kDong;
    for (qsizetype i = from; i < to_; ++i) {
      w += line[i].ngang ? 2 * kO : kO;
      if (line[i].doc) h = 2 * kDong;
    }
    QImage img(std::max(1, w), h, QImage::Format_RGB32);
    img.fill(Qt::white);
    QPainter p(&img);
    p.setPen(Qt::black);
    int x = 0;
    for (qsizetype i = from; i < to_; ++i) {
      const KyTu& k = line[i];
      QFont f(QStringLiteral("DejaVu Sans Mono"));
      f.setStyleHint(QFont::TypeWriter);
      f.setPixelSize(k.doc ? 40 : 20);
      // A glyph drawn tall is drawn narrow again when only the height is doubled.
      f.setStretch(k.doc && !k.ngang ? 50 : k.ngang && !k.doc ? 200 : 100);
      f.setBold(k.dam);
      f.setUnderline(k.gach);
      p.setFont(f);
      const int cw = k.ngang ? 2 * kO : kO;
      // Characters of normal height stand at the bottom of a tall row: 48 - 24 puts them at y =
      // 24.
      p.drawText(QRect(x, h - (k.doc ? 2 * kDong : kDong), cw, k.doc ? 2 * kDong : kDong), Qt::AlignCenter,
                 QString(QChar::fromLatin1(k.c)));
      x += cw;
    }
    p.end();
    out << Manh{img, h, leTrai(can, w, giay)};
  };
  // A line wider than the paper goes on in the next row, as a printer wraps it.
  const auto veDong = [&] {
    // A line feed with no text before it still moves the paper by one row.
    if (line.isEmpty()) {
      out << Manh{QImage(), kDong, 0};
      return;
    }
    qsizetype from = 0;
    int w = 0;
    for (qsizetype i = 0; i < line.size(); ++i) {
      const int cw = line[i].ngang ? 2 * kO : kO;
      // On 576 dots 48 normal characters fit and the 49th starts a new row. The test on i keeps a
      // character wider than the paper from making an empty row before it.
      if (w + cw > giay && i > from) {
        veHang(from, i);
        from = i;
        w = 0;
      }
      w += cw;
    }
    veHang(from, line.size());
  };
  const auto xong = [&] {
    veDong();
    line.clear();
    coDong = false;
  };
  // Consecutive raster bands of the same width are drawn as one image.
  for (qsizetype i = 0; i < b.size();) {
    const qsizetype len = doDaiLenh(b, i);
    if (len == 0) break;
    const QByteArray cmd = b.mid(i, len);
    i += len;
    const auto at = [&](int k) { return static_cast<quint8>(cmd[k]); };
    const quint8 c0 = at(0);
    if (c0 == '\n') {
      xong();
    } else if (c0 == 0x1B && len >= 2) {
      switch (cmd[1]) {
        // Resets the text style and alignment only; the QR and barcode settings and the stored QR
        // data stay.
        case '@': dam = gach = ngang = doc = false, can = 0; break;
        case 'E': dam = at(2) & 1; break;
        case '-': gach = at(2) != 0; break;
        // Takes both the number and its ASCII digit: 1 and 49 each give 1.
        case 'a': can = at(2) % 48 % 3; break;
        case 'd':
          if (coDong) xong();
          out << Manh{QImage(), kDong * at(2), 0};
          break;
        default: break;
      }
    } else if (c0 == 0x1D && len >= 3) {
      if (cmd[1] == '!') {
        // The high half of the byte doubles the width and the low half the height, so 0x11 does
        // both.
        ngang = (at(2) & 0xF0) != 0;
        doc = (at(2) & 0x0F) != 0;
      } else if (cmd[1] == 'h') {
        caoVach = std::max(1, int(at(2)));
      } else if (cmd[1] == 'V') {
        if (coDong) xong();
        QImage img(giay, 9, QImage::Format_RGB32);
        img.fill(Qt::white);
        QPainter p(&img);
        for (int x = 0; x < giay; x += 12) p.fillRect(QRect(x, 4, 6, 1), Qt::black);
        p.end();
        out << Manh{img, 9, 0};
      } else if (cmd[1] == 'v' && len >= 8) {
        if (coDong) xong();
        const int n = at(4) + 256 * at(5);
        const int h = at(6) + 256 * at(7);
        if (n <= 0 || h <= 0) continue;
        QImage img(n * 8, h, QImage::Format_Mono);
        img.setColor(0, qRgb(255, 255, 255));
        img.setColor(1, qRgb(0, 0, 0));
        for (int r = 0; r < h; ++r) memcpy(img.scanLine(r), cmd.constData() + 8 + qsizetype(r) * n, size_t(n));
        // Only raster pieces are Format_Mono, so text, a cut or a feed in between keeps two bands
        // apart. Width and left edge must match too, or the joined image would shift one of them.
        if (!out.isEmpty() && !out.last().anh.isNull() && out.last().anh.format() == QImage::Format_Mono &&
            out.last().anh.width() == img.width() && out.last().trai == leTrai(can, img.width(), giay)) {
          // The next band of the same image.
          const QImage top = out.last().anh;
          QImage both(top.width(), top.height() + h, QImage::Format_Mono);
          both.setColor(0, qRgb(255, 255, 255));
          both.setColor(1, qRgb(0, 0, 0));
          for (int r = 0; r < top.height(); ++r) memcpy(both.scanLine(r), top.constScanLine(r), size_t(n));
          for (int r = 0; r < h; ++r) memcpy(both.scanLine(top.height() + r), img.constScanLine(r), size_t(n));
          out.last() = Manh{both, both.height(), out.last().trai};
        } else {
          out << Manh{img, h, leTrai(can, img.width(), giay)};
        }
      } else if (cmd[1] == '(' && cmd[2] == 'k' && len >= 8 && at(5) == 49) {
        const quint8 fn = at(6);
        if (fn == 67) coQr = std::clamp(int(at(7)), 1, 16);
        else if (fn == 69) mucQr = std::clamp(int(at(7)) - 48, 0, 3);
        else if (fn == 80) qr = cmd.mid(8);
        else if (fn == 81 && !qr.isEmpty()) {
          if (coDong) xong();
          QRcode* code = QRcode_encodeData(int(qr.size()), reinterpret_cast<const unsigned char*>(qr.constData()), 0,
                                           QRecLevel(mucQr));
          // The encoder returns null when it cannot make a code, for example from too much data;
          // nothing is then drawn.
          if (!code) continue;
          const int side = code->width * coQr;
          QImage img(side, side, QImage::Format_RGB32);
          img.fill(Qt::white);
          QPainter p(&img);
          // The lowest bit of each byte says whether the module is black; the other bits are not
          // colour. Each module becomes a square of coQr dots, so 25 modules at size 3 give 75
          // dots a side.
          for (int y = 0; y < code->width; ++y)
            for (int x = 0; x < code->width; ++x)
              if (code->data[y * code->width + x] & 1) p.fillRect(QRect(x * coQr, y * coQr, coQr, coQr), Qt::black);
          p.end();
          QRcode_free(code);
          out << Manh{img, side, leTrai(can, side, giay)};
        }
      } else if (cmd[1] == 'k') {
        if (coDong) xong();
        // The digits between two bars, as tall as the barcode.
        const QByteArray data = at(2) >= 65 ? cmd.mid(4) : cmd.mid(3, cmd.size() - 4);
        QString digits;
        if (data.startsWith("{C"))
          for (qsizetype k = 2; k < data.size(); ++k) digits += QStringLiteral("%1").arg(static_cast<quint8>(data[k]), 2, 10, QLatin1Char('0'));
        else
          digits = QString::fromLatin1(data);
        // Twelve dots for each digit and 48 for the bars and margins: 12 digits give 192, held to
        // the paper width.
        const int w = std::min(giay, int(digits.size()) * kO + 48);
        QImage img(w, caoVach, QImage::Format_RGB32);
        img.fill(Qt::white);
        QPainter p(&img);
        p.fillRect(QRect(0, 0, 8, caoVach), Qt::black);
        p.fillRect(QRect(w - 8, 0, 8, caoVach), Qt::black);
        QFont f(QStringLiteral("DejaVu Sans Mono"));
        f.setStyleHint(QFont::TypeWriter);
        f.setPixelSize(20);
        p.setFont(f);
        p.drawText(img.rect(), Qt::AlignCenter, digits);
        p.end();
        out << Manh{img, caoVach, leTrai(can, w, giay)};
      }
    } else if (c0 >= 0x20) {
      // Each character keeps the style in force when it arrives, so one line can mix styles.
      line << KyTu{char(c0), dam, gach, ngang, doc};
      coDong = true;
    }
  }
  // Text at the end without a line feed is still printed.
  if (coDong) xong();
  int h = 0;
  for (const Manh& m : out) h += m.cao;
  // At least one row high, so that input with nothing to print still gives a valid image.
  QImage page(giay, std::max(1, h), QImage::Format_RGB32);
  page.fill(Qt::white);
  QPainter p(&page);
  int y = 0;
  for (const Manh& m : out) {
    if (!m.anh.isNull()) p.drawImage(m.trai, y, m.anh);
    y += m.cao;
  }
  p.end();
  return page;
}
