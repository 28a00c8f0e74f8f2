// Numbers typed into the step table of the real window, under a real X server, as a user of a
// Russian system types them: a text the cell cannot hold exactly is refused whole, with its
// reason beside the editor, and Enter never leaves a number other than the one typed.

#include "crateprocess.h"
#include "programwindow.h"

#include <QLabel>
#include <QLineEdit>
#include <QTableView>
#include <QTableWidget>
#include <QtTest>

namespace {

const QKeySequence kNewProject(Qt::CTRL + Qt::Key_N);
const QKeySequence kAddStep(Qt::CTRL + Qt::SHIFT + Qt::Key_N);

constexpr int kIa = 1;
constexpr int kUa = 4;
constexpr int kDuration = 14;

QString editorText(const QWidget* editor)
{
    const auto* line = editor->findChild<QLineEdit*>();
    return line ? line->text() : QString();
}

// The note that says why, shown on the window under the editor.
const QLabel* noteUnder(const QWidget& window, const QWidget* editor)
{
    for (const QLabel* note : window.findChildren<QLabel*>(QStringLiteral("typedEntryRefusal"))) {
        if (!note->isVisible())
            continue;
        const QRect box(editor->mapTo(&window, QPoint(0, 0)), editor->size());
        const QRect shown(note->mapTo(&window, QPoint(0, 0)), note->size());
        if (window.rect().contains(shown) && (shown.top() == box.bottom() + 1 || shown.bottom() + 1 == box.top()))
            return note;
    }
    return nullptr;
}

} // namespace

class TestTypedEntry : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void enterLeavesOnlyTheNumberTyped();
};

void TestTypedEntry::initTestCase()
{
    QLocale::setDefault(QLocale(QLocale::Russian, QLocale::Russia));
}

void TestTypedEntry::enterLeavesOnlyTheNumberTyped()
{
    CrateProcess crate;
    QVERIFY2(crate.isListening(), qPrintable(crate.log()));
    ProgramWindow user(crate.address());
    QVERIFY(user.start());
    user.press(kNewProject);
    user.press(kAddStep);
    QCOMPARE(user.stepTable()->rowCount(), 1);
    QCOMPARE(user.stepCell(0, 0, kIa), QStringLiteral("0"));

    // A fraction in whole amperes: refused, the editor open with the text as typed, the reason
    // under it, the cell as it was.
    QPointer<QWidget> editor = user.enterIntoStep(0, 0, kIa, QStringLiteral("2,5"));
    QVERIFY(editor);
    QCOMPARE(editorText(editor), QStringLiteral("2,5"));
    const QLabel* note = noteUnder(user.window(), editor);
    QVERIFY(note);
    QCOMPARE(note->text(), QStringLiteral("Только целые значения: от 0 до 31500 А, точность 1 А"));
    QCOMPARE(user.stepCell(0, 0, kIa), QStringLiteral("0"));
    // The same with a point.
    QVERIFY(!user.retype(editor, QStringLiteral("2.5")));
    QCOMPARE(editorText(editor), QStringLiteral("2.5"));
    QCOMPARE(user.stepCell(0, 0, kIa), QStringLiteral("0"));

    // Mended in the open editor, the number typed is stored.
    QVERIFY(user.retype(editor, QStringLiteral("7")));
    QCOMPARE(user.stepCell(0, 0, kIa), QStringLiteral("7"));
    QVERIFY(!noteUnder(user.window(), editor));

    // Over the limit: refused, never 4000 A.
    editor = user.enterIntoStep(0, 0, kIa, QStringLiteral("40000"));
    QVERIFY(editor);
    QCOMPARE(editorText(editor), QStringLiteral("40000"));
    note = noteUnder(user.window(), editor);
    QVERIFY(note);
    QCOMPARE(note->text(), QStringLiteral("Вне пределов: от 0 до 31500 А, точность 1 А"));
    QCOMPARE(user.stepCell(0, 0, kIa), QStringLiteral("7"));
    user.press(QKeySequence(Qt::Key_Escape));
    QTRY_VERIFY(!editor || !editor->isVisible());
    QCOMPARE(user.stepCell(0, 0, kIa), QStringLiteral("7"));

    // Kilovolts with a comma are stored to the 10 V; 46 kV is over the limit, never 4 kV.
    QVERIFY(!user.enterIntoStep(0, 0, kUa, QStringLiteral("2,5")));
    QCOMPARE(user.stepCell(0, 0, kUa), QStringLiteral("2.5"));
    editor = user.enterIntoStep(0, 0, kUa, QStringLiteral("46"));
    QVERIFY(editor);
    QVERIFY(noteUnder(user.window(), editor));
    QCOMPARE(user.stepCell(0, 0, kUa), QStringLiteral("2.5"));
    user.press(QKeySequence(Qt::Key_Escape));
    QTRY_VERIFY(!editor || !editor->isVisible());

    // A duration to the millisecond: 150 s is not 15 s, 0,1255 s not 0.125 s.
    for (const QString& typed : {QStringLiteral("150"), QStringLiteral("0,1255")}) {
        editor = user.enterIntoStep(0, 0, kDuration, typed);
        QVERIFY(editor);
        QCOMPARE(editorText(editor), typed);
        QCOMPARE(user.stepCell(0, 0, kDuration), QStringLiteral("1"));
        user.press(QKeySequence(Qt::Key_Escape));
        QTRY_VERIFY(!editor || !editor->isVisible());
    }
    QVERIFY(!user.enterIntoStep(0, 0, kDuration, QStringLiteral("0,125")));
    QCOMPARE(user.stepCell(0, 0, kDuration), QStringLiteral("0.125"));
}

QTEST_MAIN(TestTypedEntry)
#include "tst_typedentry.moc"
