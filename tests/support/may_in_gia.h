#pragma once
// A fake ESC/POS receipt printer on 127.0.0.1: it records every byte of every connection,
// decodes the print data into readable lines, and answers the real-time status queries
// (DLE EOT n, GS r n) and identity queries (GS I n) as its script says. Used by the tests and
// by the tool may_in_gia (tools/may_in_gia) that lets a terminal "print" without hardware.
#include <functional>
#include <optional>

#include <QByteArray>
#include <QHostAddress>
#include <QImage>
#include <QList>
#include <QObject>
#include <QString>
#include <QStringList>

class QTcpServer;
class QTcpSocket;

class MayInGia : public QObject {
  Q_OBJECT
 public:
  // The status bytes the printer answers; none: that query gets no answer.
  struct TrangThai {
    std::optional<quint8> eot2 = 0x12;  // DLE EOT 2 (offline cause): 0x12 is "all well"
    std::optional<quint8> eot4 = 0x12;  // DLE EOT 4 (roll paper sensor)
    std::optional<quint8> gs = 0x00;    // GS r 1 (paper sensor)
  };
  struct KichBan {
    TrangThai truoc;               // before any print data arrived on the connection
    std::optional<TrangThai> sau;  // once print data arrived; none: as before
    // GS I 66, 67, 65 answers ("_" text NUL); none: silent.
    std::optional<QByteArray> hang, model, fw;
    int treMs = 0;                 // delay of every answer
    int soLanTraLoi = 1;           // every status question is answered this many times,
    int treLapMs = 0;              // ... each repeat this much after the one before
  };
  // One decoded connection.
  struct KetNoi {
    QByteArray nhan;        // every byte received
    QByteArray duLieu;      // the print data: everything but the status and identity queries
    QStringList hoi;        // the queries in order: "eot2", "eot4", "gs", "gsI66", ...
  };

  explicit MayInGia(QObject* parent = nullptr);
  ~MayInGia() override;

  // Listens on address:port (0: a free port); false when it cannot.
  bool batDau(quint16 port = 0, const QHostAddress& address = QHostAddress::LocalHost);
  // Stops listening and closes every connection.
  void dung();
  quint16 port() const;

  KichBan kichBan;
  // Answers the identity queries at once, as "Fake" "TM-1" "1.0" (a silent printer keeps a job
  // waiting for its identity time-out).
  void noiDanhTinh() {
    kichBan.hang = QByteArray("_Fake\0", 6);
    kichBan.model = QByteArray("_TM-1\0", 6);
    kichBan.fw = QByteArray("_1.0\0", 5);
  }
  // Closes a connection this long after it opened without reading more (0: never).
  int dongSauMs = 0;
  // Reads slowly: at most this many bytes every docChamMs (0: everything as it arrives). The
  // kernel's receive buffer of the connection is kept small, so a sender's bytes wait on its side
  // (set before batDau for the connections' first window). A connection opened slow reads at
  // the rate in force at each read: raised meanwhile, the rest comes faster.
  int docCham = 0;
  int docChamMs = 10;
  // With docCham: stops reading a connection once it received this many bytes (0: never), as a
  // printer that jams halfway through a job.
  qint64 docToiDa = 0;

  const QList<KetNoi>& ketNoi() const { return ketNoi_; }
  // No connection open and none waiting to be accepted: every connection made so far is
  // recorded whole (a sender that finished or died has nothing more on its way).
  bool ranh() const;
  // All print data received so far, connections in order.
  QByteArray duLieu() const;
  // The print data received so far decoded into readable lines.
  QStringList dong() const { return giaiMa(duLieu()); }
  void xoa() { ketNoi_.clear(); }

  // Readable lines of ESC/POS bytes: the text of each line (trailing blanks removed) and
  // markers for what is not text: "[beep xN]", "[cut]", "[QR] text", "[barcode] digits",
  // "[image WxH]".
  static QStringList giaiMa(const QByteArray& bytes);
  // The raster images (GS v 0) of ESC/POS bytes as pictures, black on white: bands that follow
  // one another with the same width make one picture (a graphic bill is one).
  static QList<QImage> anhRaster(const QByteArray& bytes);
  // The whole printout of ESC/POS bytes as one picture, from the top, as a roll printer would
  // print it: raster images as they are, text in a monospace font on 12 x 24 dot cells (bold,
  // underlined, double width or height and aligned as the commands say; a line wider than the paper goes
  // on in the next row), the stored QR code drawn at its module size and error level, a barcode
  // as its digits between bars, a cut as a dashed line.
  // The paper is as wide as the widest raster image, or rong dots without one.
  static QImage anhBanIn(const QByteArray& bytes, int rong = 576);

 signals:
  // A connection closed; its record is complete.
  void dongKetNoi(int index);
  // Print data arrived (on the connection of that index).
  void coDuLieu(int index);

 private:
  void nhan(int index, QTcpSocket* s);
  void xuLy(int index, QTcpSocket* s, const QByteArray& chunk);
  void traLoi(QTcpSocket* s, const std::optional<QByteArray>& bytes, int treThem = 0);

  QTcpServer* server_;
  QList<KetNoi> ketNoi_;
  QList<QByteArray> cho_;  // bytes not yet parsed, per connection
  int mo_ = 0;             // connections accepted and not yet closed
};
