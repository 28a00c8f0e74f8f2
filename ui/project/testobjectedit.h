#pragma once

#include <functional>

class EditHistory;
class Project;
class QWidget;

// «Объект испытаний…» of the «Проект» menu: runs the dialog (through the dialog seam) on the open
// project's test object, or on a new one, and puts what was saved into the project as one edit
// of the history («объект испытаний»), which undo takes back whole. The run lock keeps the
// action out of reach while a run plays.
class TestObjectEdit {
public:
    TestObjectEdit(Project* project, EditHistory* history);

    // `keep` is called once the project's test object changed, while the edit is open: the
    // window marks the project modified, which keeps the edit in the history under its name.
    void edit(QWidget* parent, const std::function<void()>& keep);

private:
    Project* project;
    EditHistory* history;
};
