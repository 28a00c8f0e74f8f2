#include "ui/manualmodelitemdelegate.h"

#include "ui/customdoublespinbox.h"
#include "ui/customspinbox.h"
#include "ui/manualmodel.h"

#include <QApplication>
#include <QComboBox>
#include <QDebug>
#include <QFontMetrics>
#include <QLocale>
#include <QSpinBox>
#include <QStyle>

#include <limits>

namespace {

enum class EditorKind { None, Int, Decimal, ChangeList, CountList, OrderList };

struct EditorRange {
    EditorKind kind = EditorKind::None;
    double minimum = 0.0;
    double maximum = 0.0;
    double step = 0.0;
};

constexpr int kLastEditableHarmonicRow = 6; // harmonics 1 to 5
constexpr double kMaxSmoothTimeout = 5.0;
constexpr double kMaxOrderFrequency = 1000.0;
// A frequency far below the editor's range (only a file can hold one) would make the order
// list endless; no order beyond this one is offered.
constexpr int kMaxOfferedOrder = 1000;
const char* const kHarmonicsCounts[] = {"0", "1", "2", "3", "4", "5"};

EditorRange rmsRange(int column)
{
    if (column <= 3)
        return {EditorKind::Int, 0, 31500, 1};
    if (column <= 9)
        return {EditorKind::Decimal, 0, 45, 0.1};
    return {EditorKind::Decimal, 0, 80, 0.01};
}

EditorRange editorRange(int row, int column)
{
    if (row == 0) {
        if (column >= 1 && column <= 10)
            return rmsRange(column);
        switch (column) {
        case ManualModel::ColumnFrequency: return {EditorKind::Decimal, 40, 1000, 0.01};
        case ManualModel::ColumnChange: return {EditorKind::ChangeList};
        case ManualModel::ColumnHarmonicsCount: return {EditorKind::CountList};
        case ManualModel::ColumnTimeout: return {EditorKind::Decimal, 0.1, 100, 0.1};
        default: return {};
        }
    }
    if (row == 1)
        return column >= 1 && column <= 10 ? EditorRange{EditorKind::Decimal, -180, 180, 1}
                                           : EditorRange{};
    if (row > kLastEditableHarmonicRow)
        return {};
    if (column >= 1 && column <= 10)
        return rmsRange(column);
    if (column == ManualModel::ColumnFrequency)
        return {EditorKind::OrderList};
    return {};
}

QLocale editorLocale()
{
    return QLocale(QLocale::English, QLocale::UnitedStates);
}

// As many decimals as the step shows in its shortest form: 0.1 gives 1, 0.01 gives 2, 1 gives 0.
int decimalsOf(double step)
{
    const QLocale locale = editorLocale();
    const QString text = locale.toString(step, 'g', 6);
    const int point = text.indexOf(locale.decimalPoint());
    return point < 0 ? 0 : text.size() - point - 1;
}

QString smoothText()
{
    return ManualModel::changeText(true);
}

} // namespace

QStringList ManualModelItemDelegate::harmonicOrders(double frequency)
{
    QStringList orders;
    if (!(frequency > 0.0))
        return orders;
    for (int n = 2; n <= kMaxOfferedOrder && n * frequency <= kMaxOrderFrequency; ++n)
        orders << QStringLiteral("%1 - %2").arg(n).arg(n * frequency, 0, 'g', 6);
    return orders;
}

QWidget* ManualModelItemDelegate::createEditor(QWidget* parent, const QStyleOptionViewItem&,
                                               const QModelIndex& index) const
{
    const EditorRange range = editorRange(index.row(), index.column());
    switch (range.kind) {
    case EditorKind::None:
        return nullptr;
    case EditorKind::Int: {
        auto* spin = new CustomSpinBox(parent);
        spin->setRange(static_cast<int>(range.minimum), static_cast<int>(range.maximum));
        spin->setSingleStep(static_cast<int>(range.step));
        return spin;
    }
    case EditorKind::Decimal: {
        auto* spin = new CustomDoubleSpinBox(parent);
        spin->setLocale(editorLocale());
        spin->setDecimals(decimalsOf(range.step));
        spin->setRange(range.minimum, range.maximum);
        spin->setSingleStep(range.step);
        return spin;
    }
    case EditorKind::ChangeList: {
        auto* combo = new QComboBox(parent);
        combo->addItems({ManualModel::changeText(false), ManualModel::changeText(true)});
        return combo;
    }
    case EditorKind::CountList: {
        auto* combo = new QComboBox(parent);
        for (const char* count : kHarmonicsCounts)
            combo->addItem(QString::fromLatin1(count));
        return combo;
    }
    case EditorKind::OrderList: {
        auto* combo = new QComboBox(parent);
        const QModelIndex frequency = index.sibling(0, ManualModel::ColumnFrequency);
        combo->addItems(harmonicOrders(frequency.data(Qt::DisplayRole).toDouble()));
        return combo;
    }
    }
    return nullptr;
}

void ManualModelItemDelegate::setEditorData(QWidget* editor, const QModelIndex& index) const
{
    const QVariant value = index.data(Qt::DisplayRole);
    bool ok = false;
    if (auto* spin = qobject_cast<QSpinBox*>(editor)) {
        const int n = value.toInt(&ok);
        if (ok)
            spin->setValue(n);
    } else if (auto* spin = qobject_cast<QDoubleSpinBox*>(editor)) {
        const double v = value.toDouble(&ok);
        if (ok)
            spin->setValue(v);
    } else if (auto* combo = qobject_cast<QComboBox*>(editor)) {
        switch (index.column()) {
        case ManualModel::ColumnFrequency: {
            const QString text = value.toString();
            const int order = text.left(text.indexOf(QLatin1String(" - "))).toInt(&ok);
            if (ok)
                combo->setCurrentIndex(order - 2);
            else
                qDebug() << "not converted";
            break;
        }
        case ManualModel::ColumnChange:
            combo->setCurrentIndex(value.toString() == smoothText() ? 1 : 0);
            break;
        case ManualModel::ColumnHarmonicsCount: {
            const int count = value.toInt(&ok);
            if (ok)
                combo->setCurrentIndex(count);
            break;
        }
        default:
            break;
        }
    }
}

void ManualModelItemDelegate::setModelData(QWidget* editor, QAbstractItemModel* model,
                                           const QModelIndex& index) const
{
    if (auto* spin = qobject_cast<QSpinBox*>(editor)) {
        model->setData(index, QString::number(spin->value()), Qt::EditRole);
    } else if (auto* spin = qobject_cast<QDoubleSpinBox*>(editor)) {
        double v = spin->value();
        if (index.column() == ManualModel::ColumnTimeout && v > kMaxSmoothTimeout
            && index.sibling(index.row(), ManualModel::ColumnChange).data().toString()
                   == smoothText())
            v = kMaxSmoothTimeout;
        model->setData(index, QString::number(v, 'g', 6), Qt::EditRole);
    } else if (auto* combo = qobject_cast<QComboBox*>(editor)) {
        // No current entry (an empty order list, or a value the list does not hold, such as a
        // harmonics count above 5 from a file): nothing was chosen, so nothing is written.
        const int i = combo->currentIndex();
        if (i < 0)
            return;
        if (index.column() == ManualModel::ColumnFrequency) {
            model->setData(index, i + 2, Qt::EditRole);
            return;
        }
        model->setData(index, i, Qt::EditRole);
        if (index.column() == ManualModel::ColumnChange && i == 1) {
            const QModelIndex timeout = index.sibling(index.row(), ManualModel::ColumnTimeout);
            bool ok = false;
            const double seconds = timeout.data().toDouble(&ok);
            if (ok && seconds > kMaxSmoothTimeout)
                model->setData(timeout, int(kMaxSmoothTimeout), Qt::EditRole);
        }
    }
}

void ManualModelItemDelegate::updateEditorGeometry(QWidget* editor,
                                                   const QStyleOptionViewItem& option,
                                                   const QModelIndex&) const
{
    editor->setGeometry(option.rect);
}

QSize ManualModelItemDelegate::sizeHint(const QStyleOptionViewItem& option,
                                        const QModelIndex& index) const
{
    if (index.row() != 0
        || (index.column() != ManualModel::ColumnTimes
            && index.column() != ManualModel::ColumnStates))
        return spinBoxSize();

    QString text = index.data(Qt::DisplayRole).toString();
    // One empty line below a list of records keeps the last one clear of the cell border.
    if (text.contains(QLatin1Char('\n')))
        text += QLatin1Char('\n');
    const int width = option.rect.width();
    const QRect bounds = QFontMetrics(option.font).boundingRect(
        QRect(0, 0, width, std::numeric_limits<int>::max() / 2), Qt::TextWordWrap, text);
    return QSize(width, bounds.height());
}

QSize ManualModelItemDelegate::spinBoxSize() const
{
    QStyle* style = QApplication::style();
    const QFont font = QApplication::font("QSpinBox");
    if (measuredStyle != style || measuredFont != font || !measuredSpinBoxSize.isValid()) {
        const QSpinBox probe;
        measuredSpinBoxSize = probe.minimumSizeHint();
        measuredStyle = style;
        measuredFont = font;
    }
    return measuredSpinBoxSize;
}
