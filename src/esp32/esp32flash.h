#pragma once

#include <QtCore/QByteArray>
#include <QtCore/QObject>
#include <QtCore/QString>
#include <QtSerialPort/QSerialPort>

class EspLoader;

// Flashes an ESP32-family chip over a serial port through its ROM loader:
// resets it into the loader, connects and raises the rate, erases and writes
// an image block by block and checks it by MD5. All instances share one port
// and one chip state; one operation runs at a time.
class Esp32Flash : public QObject
{
    Q_OBJECT

public:
    // How the lines reset the chip into its loader.
    enum class ResetKind {
        BuiltinUsb,
        ExternalBridge
    };

    explicit Esp32Flash(QObject *parent = nullptr);
    ~Esp32Flash() override;

    // Registers the type for QML as "Holmer.kelb.esp32flash" 1.0.
    static void registerQmlType();

    Q_INVOKABLE bool connectEsp(QString port);
    Q_INVOKABLE bool disconnectEsp();
    Q_INVOKABLE bool flashFirmware(QByteArray data, quint64 address);
    Q_INVOKABLE bool eraseFlash(quint64 size, quint64 address);
    Q_INVOKABLE static QString espPort();
    Q_INVOKABLE static bool isBuiltinUsb();
    Q_INVOKABLE static bool isEspConnected();
    Q_INVOKABLE static int getTarget();
    Q_INVOKABLE static QString getTargetName();
    Q_INVOKABLE static uint getBootloaderOffset();
    // Whether a flasher operation is running now.
    static bool isBusy();

    // The reset sequence for a port: the chip's own USB serial (product id
    // 0x1001, or no product id and a maker text starting with "Espressif")
    // or an external USB-serial bridge.
    static ResetKind resetKind(bool hasProductId, quint16 productId, const QString &manufacturer);

    // The loader's port callbacks; public for the tests of their edges.
    static int portWrite(const uint8_t *data, uint16_t count, uint32_t timeoutMs);
    static int portRead(uint8_t *buffer, uint16_t count, uint32_t timeoutMs);

signals:
    void flashProgress(double prog);
    void stateUpdate(QString text);

private slots:
    void serialPortError(QSerialPort::SerialPortError error);

private:
    static void enterBootloader();
    static void resetTarget();
    static void setRts(bool on);
    static EspLoader &loader();
    bool begin();
};
