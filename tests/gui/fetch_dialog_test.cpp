// The fetch dialog's fields as a person types into them.

#include "gui_suite.h"

#include "app/fetch_dialog.h"

#include <QLineEdit>
#include <QPushButton>
#include <QtTest>

using namespace mardo;

// Each test builds a FetchDialog for "T1OFK" and reads back what its fields took.
class FetchDialogTest : public QObject {
    Q_OBJECT
private slots:
    // Each row pairs typed text with the UTC time the dialog should take: with a space, with "
    // UTC", a date alone for midnight, or with 'T' between date and time. For example, 6 * 3600 +
    // 30 * 60 + 15 seconds after midnight is 06:30:15.
    void typedDateTimeIsTakenWhole_data()
    {
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QDateTime>("taken");
        const QDateTime midnight(QDate(2026, 12, 13), QTime(0, 0), Qt::UTC);
        QTest::newRow("date and time") << "2026-12-13 00:00:00" << midnight;
        QTest::newRow("another time") << "2026-12-13 06:30:15" << midnight.addSecs(6 * 3600 + 30 * 60 + 15);
        QTest::newRow("with UTC") << "2026-12-13 00:00:00 UTC" << midnight;
        QTest::newRow("a date alone: midnight") << "2026-12-13" << midnight;
        QTest::newRow("as on the command line") << "2026-12-13T06:00:00" << midnight.addSecs(6 * 3600);
    }
    void typedDateTimeIsTakenWhole()
    {
        QFETCH(QString, typed);
        QFETCH(QDateTime, taken);
        FetchDialog dialog("T1OFK");
        dialog.show();
        QVERIFY(QTest::qWaitForWindowExposed(&dialog));
        QWidget* from = dialog.fromEdit();
        from->setFocus();
        QTRY_VERIFY(from->hasFocus());
        // Ctrl+A selects the text already in the field so the typed text replaces it; Tab then
        // moves the focus away, after which from() is read.
        QTest::keyClick(from, Qt::Key_A, Qt::ControlModifier);
        QTest::keyClicks(from, typed);
        QTest::keyClick(from, Qt::Key_Tab);
        QCOMPARE(dialog.from(), taken);
        // The whole text is in view.
        QVERIFY(dialog.fromEdit()->width() >
                dialog.fromEdit()->fontMetrics().horizontalAdvance(dialog.fromEdit()->text()));
    }

    // Fetch is enabled only when both ends form whole, real dates and the end is not before the
    // start: "2026-12-1" is incomplete, 30 February does not exist, and one second before the
    // start runs backwards.
    void fetchWaitsForAWholeRange_data()
    {
        QTest::addColumn<QString>("from");
        QTest::addColumn<QString>("to");
        QTest::addColumn<bool>("enabled");
        QTest::newRow("a day") << "2026-12-13"
                               << "2026-12-14" << true;
        QTest::newRow("not a date yet") << "2026-12-1"
                                        << "2026-12-14" << false;
        QTest::newRow("no such day") << "2026-02-30"
                                     << "2026-12-14" << false;
        QTest::newRow("backwards") << "2026-12-14"
                                   << "2026-12-13 23:59:59" << false;
    }
    void fetchWaitsForAWholeRange()
    {
        QFETCH(QString, from);
        QFETCH(QString, to);
        QFETCH(bool, enabled);
        FetchDialog dialog("T1OFK");
        dialog.fromEdit()->setText(from);
        dialog.toEdit()->setText(to);
        // The Fetch button is found by its label; if several matched, the last one would be kept.
        QPushButton* fetch = nullptr;
        for (QPushButton* button : dialog.findChildren<QPushButton*>())
            if (button->text() == "Fetch")
                fetch = button;
        QVERIFY(fetch);
        QCOMPARE(fetch->isEnabled(), enabled);
    }
};

QTEST_MAIN(FetchDialogTest)
#include "fetch_dialog_test.moc"
