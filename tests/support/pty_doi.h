#pragma once
// A pseudo-terminal pair standing in for a pole display's serial port: the program writes to the
// slave's path as it would to the port; what arrives is read on the master side, on the event
// loop, and cut into frames (a form feed followed by the two 20-byte lines). Linux only.
#include <QByteArray>
#include <QList>
#include <QObject>
#include <QString>

class QSocketNotifier;

class PtyDoi : public QObject {
  Q_OBJECT
 public:
  struct Khung {
    QString dong1, dong2;  // each byte read as the character of its code
  };

  explicit PtyDoi(QObject* parent = nullptr);
  ~PtyDoi() override;

  bool moDuoc() const { return master_ >= 0; }
  QString duongDan() const { return duongDan_; }  // the slave's path, e.g. /dev/pts/7
  QByteArray nhan() const { return nhan_; }       // every byte that arrived
  const QList<Khung>& khung() const { return khung_; }
  // Bytes written to the slave and not yet read here.
  bool conCho() const;
  void xoa() {
    nhan_.clear();
    khung_.clear();
    dangDoc_.clear();
  }

 signals:
  void coKhung(const PtyDoi::Khung& k);

 private:
  void doc();
  int master_ = -1;
  int slave_ = -1;  // kept open, so that the pair lives between the writer's opens
  QString duongDan_;
  QSocketNotifier* nghe_ = nullptr;
  QByteArray nhan_;
  QByteArray dangDoc_;  // the frame being read, from its form feed
  QList<Khung> khung_;
};
