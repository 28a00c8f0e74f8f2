#include "ui/project/testobjectedit.h"

#include "model/project.h"
#include "ui/dialogs/dialogs.h"
#include "ui/dialogs/testobjectdialog.h"
#include "ui/project/edithistory.h"

#include <QCoreApplication>

TestObjectEdit::TestObjectEdit(Project* project, EditHistory* history) : project(project), history(history) {}

void TestObjectEdit::edit(QWidget* parent, const std::function<void()>& keep)
{
    const EditHistory::Named edit(*history, QCoreApplication::translate("TestObjectEdit", "объект испытаний"));
    TestObjectDialog dialog(project->testObject.value_or(TestObject()), parent);
    if (Dialogs::instance().run(dialog) != QDialog::Accepted)
        return;
    // A project that had none gets one once it is saved, even unchanged: the user described it.
    if (project->testObject && !dialog.changed())
        return;
    project->testObject = dialog.testObject();
    keep();
}
