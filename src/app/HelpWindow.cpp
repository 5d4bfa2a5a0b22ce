/*
 * Fills a table of keys and mouse actions once, in the constructor, from two lists of rows, and
 * builds the About box. The first three columns take the width of their contents and the last
 * takes the rest, wrapping its text. WrappingDelegate measures each row at its column's present
 * width, so a change of column width has to trigger a new layout.
 */
#include "HelpWindow.h"

#include "ToolWindowKeys.h"
#include "WindowKeys.h"

#include <QHeaderView>
#include <QMessageBox>
#include <QStringList>
#include <QStyledItemDelegate>
#include <QTreeWidget>
#include <QVBoxLayout>

namespace orvalis {

namespace {

// Rows as tall as their wrapped text in the width of its column: QTreeView measures a
// row without the column's width, as one line.
class WrappingDelegate : public QStyledItemDelegate {
public:
    // The list is also the delegate's parent and deletes it: setItemDelegate takes no ownership,
    // and list_ must stay valid as long as the delegate is in use.
    explicit WrappingDelegate(QTreeWidget& list) : QStyledItemDelegate(&list), list_(list) {}

    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override
    {
        QStyleOptionViewItem sized(option);
        // The style wraps only within a valid rectangle: a height is needed, any.
        sized.rect = QRect(0, 0, list_.columnWidth(index.column()), 1);
        sized.features |= QStyleOptionViewItem::WrapText;
        return QStyledItemDelegate::sizeHint(sized, index);
    }

private:
    QTreeWidget& list_;
};

QString PlaceText(KeyPlace place)
{
    switch (place) {
    case KeyPlace::Window: return QStringLiteral("window");
    case KeyPlace::Targets: return QStringLiteral("drop target");
    case KeyPlace::Slider: return QStringLiteral("slider");
    case KeyPlace::GraphArea: return QStringLiteral("graph area");
    case KeyPlace::Menu: return QStringLiteral("context menu");
    case KeyPlace::Loading: return QStringLiteral("\"Loading\"");
    case KeyPlace::Overview: return QStringLiteral("\"Overview\"");
    case KeyPlace::Tool: return QStringLiteral("tool window");
    }
    // Reached only by a value outside the cases above; the cell is then empty.
    return {};
}

QString WaysText(const KeyRow& row)
{
    // Two keys and a mouse text give three parts joined by commas; a row with neither gives an
    // empty cell.
    QStringList ways;
    for (const QKeySequence& key : row.keys)
        ways << KeyText(key);
    if (!row.mouse.isEmpty())
        ways << row.mouse;
    return ways.join(QStringLiteral(", "));
}

void AddRows(QTreeWidget& list, const std::vector<KeyRow>& rows)
{
    for (const KeyRow& row : rows) {
        // An empty text stays empty rather than showing a bare pair of quotes.
        const QString action =
            row.text.isEmpty() ? QString() : QLatin1Char('"') + row.text + QLatin1Char('"');
        auto* item = new QTreeWidgetItem(
            QStringList{PlaceText(row.place), WaysText(row), action, row.description});
        // Column 3 is "Does", the one that wraps.
        item->setToolTip(3, row.description);
        // The list takes ownership of the item.
        list.addTopLevelItem(item);
    }
}

} // namespace

HelpWindow::HelpWindow(QWidget* parent) : QWidget(parent), list_(new QTreeWidget(this))
{
    // Without this flag a parent would embed the widget in itself instead of letting it open as a
    // separate window.
    setWindowFlag(Qt::Window);
    setWindowTitle(QStringLiteral("Keys and mouse"));
    CloseByKeys(*this);
    setObjectName(QStringLiteral("KeysAndMouse"));
    list_->setHeaderLabels({QStringLiteral("Where"), QStringLiteral("Keys and mouse"),
                            QStringLiteral("Action"), QStringLiteral("Does")});
    list_->setRootIsDecorated(false);
    list_->setSelectionMode(QAbstractItemView::NoSelection);
    list_->setAccessibleName(QStringLiteral("Keys and mouse"));
    AddRows(*list_, WindowKeyRows());
    AddRows(*list_, OverviewKeyRows());
    // Measures the cells, so the rows must already be in. Column 3 is left out because it
    // stretches over the remaining width.
    for (int column = 0; column < 3; ++column)
        list_->resizeColumnToContents(column);
    // Each description whole: wrapped in the width left to it, never cut with "...".
    list_->setWordWrap(true);
    list_->setTextElideMode(Qt::ElideNone);
    // Uniform heights would give every row the height of one, cutting longer descriptions or
    // padding short ones.
    list_->setUniformRowHeights(false);
    list_->setItemDelegate(new WrappingDelegate(*list_));
    list_->header()->setStretchLastSection(true);
    // Rows take their wrapped height anew when the window's width changes.
    connect(list_->header(), &QHeaderView::sectionResized, list_,
            [list = list_] { list->doItemsLayout(); });
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(list_);
    resize(1200, 640);
}

QString AboutText()
{
    // The macros are string literals joined at compile time; %1 is filled at run time by the Qt
    // library actually loaded, so the two Qt versions can differ.
    return QStringLiteral("Orvalis " ORVALIS_VERSION "\n"
                          "A viewer for multi-channel logs of 16-bit samples.\n"
                          "License: " ORVALIS_LICENSE " (the sources); these programs link FFTW "
                          "and are distributed under " ORVALIS_BINARY_LICENSE "\n"
                          "Qt %1 (built with Qt " QT_VERSION_STR ")")
        .arg(QString::fromLatin1(qVersion()));
}

void ShowAbout(QWidget* parent)
{
    // QMessageBox::about's box, with the keys of every tool window.
    QMessageBox box(parent);
    box.setWindowTitle(QStringLiteral("About Orvalis"));
    box.setText(AboutText());
    box.setIconPixmap(box.windowIcon().pixmap(64, 64));
    box.setStandardButtons(QMessageBox::Ok);
    box.setEscapeButton(QMessageBox::Ok);
    CloseByKeys(box);
    // Blocks in its own event loop until the box is closed, which is why the box can live on the
    // stack.
    box.exec();
}

} // namespace orvalis
