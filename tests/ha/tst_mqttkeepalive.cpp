#include "mosquittorig.h"
#include "mqttclient.h"
#include "signalwait.h"

#include <QtTest/QtTest>

#include <signal.h>

// A broker that stops answering is noticed by the keep-alive alone: first
// PINGREQ 20 s after CONNACK, then 10 s without PINGRESP.
class TstMqttKeepAlive : public QObject
{
    Q_OBJECT

private slots:
    void brokerStopsAnswering()
    {
        if (!MosquittoRig::available())
            QSKIP("mosquitto is not installed");
        MosquittoRig broker;
        QVERIFY(broker.start());
        MqttClient client;
        client.setServer("127.0.0.1", broker.port());
        client.setClientId("tst-keepalive");
        QSignalSpy gone(&client, &MqttClient::disconnected);
        client.connectToBroker();
        QVERIFY(SignalWait::wait(&client, &MqttClient::connected, 5000));
        QVERIFY2(gone.isEmpty(), qPrintable(gone.value(0).value(0).toString()));
        QVERIFY(::kill(pid_t(broker.pid()), SIGSTOP) == 0);
        // 30 s as the client counts them; twice that on a loaded machine.
        QVERIFY(gone.wait(60000));
        ::kill(pid_t(broker.pid()), SIGCONT);
        QCOMPARE(gone.first().first().toString(), QString("the broker stopped answering"));
    }
};

QTEST_GUILESS_MAIN(TstMqttKeepAlive)
#include "tst_mqttkeepalive.moc"
