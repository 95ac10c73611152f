/*
 * Turns a JSON report template into a ReportTemplate and works out the page arithmetic from it. A
 * Reader wraps each JSON value together with its dotted path, so every check of type, presence,
 * range or length can throw Error naming where the bad value sits. parse checks the size and the
 * JSON syntax first. It then reads the format tag, paper, margins, font and the header, detail and
 * footer bands in that order, with one item counter shared by all three bands. Last, it checks
 * that one detail band fits on the page. read loads the file and wraps any Error from parse with
 * the file name.
 */
#include "grid/ReportTemplate.h"

#include "platform/Error.h"

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QJsonParseError>
#include <algorithm>
#include <cmath>

namespace {

// The root's "format" member must equal this exactly; a missing format reads as empty and so fails
// as well.
const QString kFormat = QStringLiteral("console-report 1");

// Reading one JSON value with the path that names it in messages ("detail.items[2].x").
class Reader {
public:
    // The path is empty only for the root; member() and element() extend it, so messages name the
    // exact spot.
    Reader(const QJsonValue &value, QString path) : m_value(value), m_path(std::move(path)) {}

    // The path and ": " are prefixed only when the path is non-empty, so failures on the root
    // carry the bare message.
    [[noreturn]] void fail(const QString &what) const
    {
        throw Error((m_path.isEmpty() ? QString() : m_path + QStringLiteral(": ")) + what);
    }
    // Also used purely as a type check with the result discarded, as readFont and parse do.
    QJsonObject object() const
    {
        if (!m_value.isObject())
            fail(QStringLiteral("应为对象 {...}"));
        return m_value.toObject();
    }
    QJsonArray array() const
    {
        if (!m_value.isArray())
            fail(QStringLiteral("应为数组 [...]"));
        return m_value.toArray();
    }
    // On a non-object this fails through object(); a missing key gives an undefined value, which
    // missing() reports, so optional members read as absent instead of failing here. Path example:
    // "detail" and "height" give "detail.height".
    Reader member(const QString &key) const
    {
        return Reader(object().value(key), m_path.isEmpty() ? key : m_path + QLatin1Char('.') + key);
    }
    // Path example: "detail.items" and 2 give "detail.items[2]".
    Reader element(qsizetype i) const
    {
        return Reader(array().at(i), m_path + QStringLiteral("[%1]").arg(i));
    }
    bool has(const QString &key) const { return object().contains(key); }
    bool missing() const { return m_value.isUndefined(); }

    // A required number: a missing value, a non-number, NaN or infinity fails; the range is
    // inclusive. number(0, 10) on 12 fails with the value and both bounds in the message.
    double number(double low, double high) const
    {
        if (missing())
            fail(QStringLiteral("缺少此项"));
        if (!m_value.isDouble() || !std::isfinite(m_value.toDouble()))
            fail(QStringLiteral("应为数字"));
        const double n = m_value.toDouble();
        if (n < low || n > high)
            fail(QStringLiteral("%1 超出范围 %2 至 %3").arg(n).arg(low).arg(high));
        return n;
    }
    // The absent default skips the range check, so it may lie outside the range: readFont passes 0
    // with range 1..200 to mean "use the report's size".
    double number(double low, double high, double absent) const { return missing() ? absent : number(low, high); }
    // The length is counted in QString characters; 4000 is the default limit for free text.
    QString text(qsizetype maxLength = 4000) const
    {
        if (!m_value.isString())
            fail(missing() ? QStringLiteral("缺少此项") : QStringLiteral("应为文本"));
        const QString s = m_value.toString();
        if (s.size() > maxLength)
            fail(QStringLiteral("文本过长 (最多 %1 个字符)").arg(maxLength));
        return s;
    }
    QString text(const QString &absent, qsizetype maxLength) const { return missing() ? absent : text(maxLength); }
    // Absent reads as false; JSON null, a number or a string fails.
    bool flag() const
    {
        if (missing())
            return false;
        if (!m_value.isBool())
            fail(QStringLiteral("应为 true 或 false"));
        return m_value.toBool();
    }
    const QString &path() const { return m_path; }

private:
    QJsonValue m_value;
    QString m_path;
};

// The upper bound for every paper size, coordinate, size and band height read below.
constexpr double MaxPaper = 2000;  // millimetres
constexpr double MinDetailHeight = 1;  // a thinner line holds no text, and pages would hold untold records

// An absent font gives the default Font (empty family, size 0, not bold), which the caller takes
// to mean the report's own settings.
ReportTemplate::Font readFont(const Reader &r)
{
    ReportTemplate::Font font;
    if (r.missing())
        return font;
    r.object();
    font.family = r.member(QStringLiteral("family")).text(QString(), 200);
    font.size = r.member(QStringLiteral("size")).number(1, 200, 0);
    font.bold = r.member(QStringLiteral("bold")).flag();
    return font;
}

// An absent "align" is left. The match is exact and case-sensitive, so "Left" fails. fail() never
// returns, so nothing follows it.
Qt::Alignment readAlignment(const Reader &r)
{
    const QString a = r.text(QStringLiteral("left"), 10);
    if (a == QLatin1String("left"))
        return Qt::AlignLeft;
    if (a == QLatin1String("center"))
        return Qt::AlignHCenter;
    if (a == QLatin1String("right"))
        return Qt::AlignRight;
    r.fail(QStringLiteral("应为 left、center 或 right"));
}

// The counter goes up before any other check and is shared by all bands, so the 2001st item in the
// whole template fails. Because the kind is decided by has(), a key such as "text": null still
// counts as present and then fails in text().
ReportTemplate::Item readItem(const Reader &r, bool fieldsAllowed, int *itemCount)
{
    if (++*itemCount > ReportTemplate::MaxItems)
        r.fail(QStringLiteral("项目过多 (最多 %1 个)").arg(ReportTemplate::MaxItems));
    r.object();
    ReportTemplate::Item item;
    const int kinds = int(r.has(QStringLiteral("text"))) + int(r.has(QStringLiteral("field")))
        + int(r.has(QStringLiteral("line")));
    if (kinds != 1)
        r.fail(QStringLiteral("每项须有且只有 “text”、“field”、“line” 之一"));
    if (r.has(QStringLiteral("line"))) {
        item.kind = ReportTemplate::Item::Kind::Line;
        const Reader line = r.member(QStringLiteral("line"));
        // A line's box goes from (x1, y1) to (x2, y2) as given. Its x, y, align and font members
        // are never read, and it returns before them.
        if (line.array().size() != 4)
            line.fail(QStringLiteral("应为 [x1, y1, x2, y2]"));
        double v[4];
        for (int i = 0; i < 4; ++i)
            v[i] = line.element(i).number(0, MaxPaper);
        item.box = QRectF(QPointF(v[0], v[1]), QPointF(v[2], v[3]));
        // Optional line width in millimetres, 0..10, defaulting to 0.2.
        item.lineWidth = r.member(QStringLiteral("width")).number(0, 10, 0.2);
        return item;
    }
    if (r.has(QStringLiteral("field"))) {
        // Only the detail band passes fieldsAllowed, because fields take a record's value.
        if (!fieldsAllowed)
            r.fail(QStringLiteral("记录字段只能放在 detail 中"));
        item.kind = ReportTemplate::Item::Kind::Field;
        item.field = r.member(QStringLiteral("field")).text(200);
        // A field name of only spaces is rejected, with the error reported at the "field" member.
        if (item.field.trimmed().isEmpty())
            r.member(QStringLiteral("field")).fail(QStringLiteral("字段名为空"));
        item.format = r.member(QStringLiteral("format")).text(QString(), 100);
    } else {
        item.text = r.member(QStringLiteral("text")).text();
    }
    // All four box members are required, each 0..MaxPaper; nothing checks that the box lies inside
    // its band.
    item.box = QRectF(r.member(QStringLiteral("x")).number(0, MaxPaper), r.member(QStringLiteral("y")).number(0, MaxPaper),
                      r.member(QStringLiteral("width")).number(0, MaxPaper),
                      r.member(QStringLiteral("height")).number(0, MaxPaper));
    item.alignment = readAlignment(r.member(QStringLiteral("align")));
    item.font = readFont(r.member(QStringLiteral("font")));
    return item;
}

// An absent band is height 0 with no items. A band that is present must have a height, while its
// "items" may be left out.
ReportTemplate::Band readBand(const Reader &r, bool fieldsAllowed, int *itemCount)
{
    ReportTemplate::Band band;
    if (r.missing())
        return band;
    r.object();
    band.height = r.member(QStringLiteral("height")).number(0, MaxPaper);
    const Reader items = r.member(QStringLiteral("items"));
    if (items.missing())
        return band;
    const qsizetype n = items.array().size();
    for (qsizetype i = 0; i < n; ++i)
        band.items.push_back(readItem(items.element(i), fieldsAllowed, itemCount));
    return band;
}

// Line and column of a byte offset, for the JSON parser's message.
QString position(const QByteArray &bytes, qsizetype offset)
{
    // The parser's offset may lie past the end of the data, so it is clamped before the bytes are
    // walked.
    offset = std::clamp<qsizetype>(offset, 0, bytes.size());
    int line = 1, column = 1;
    for (qsizetype i = 0; i < offset; ++i) {
        if (bytes[i] == '\n') {
            ++line;
            column = 1;
        } else if ((uchar(bytes[i]) & 0xC0) != 0x80) {
            ++column;
        }
    }
    return QStringLiteral("第%1行第%2列").arg(line).arg(column);
}

}  // namespace

// It may be negative; parse rejects any template whose body is lower than one detail band.
// Example: 297 - 10 - 10 - 20 (header) - 15 (footer) = 242.
double ReportTemplate::bodyHeight() const
{
    return paper.height() - margins.top() - margins.bottom() - header.height - footer.height;
}

// A detail height of 0 or less gives 1; parse never produces one, only a default-constructed
// template has it.
int ReportTemplate::recordsPerPage() const
{
    if (detail.height <= 0)
        return 1;
    // The 1e-9 keeps exact fits from losing a row to rounding. The result is clamped to 1..2000.
    // Example: 242 / 8 = 30.25 gives 30.
    return int(std::clamp(std::floor(bodyHeight() / detail.height + 1e-9), 1.0, MaxPaper / MinDetailHeight));
}

ReportTemplate ReportTemplate::parse(const QByteArray &bytes)
{
    // The size is checked before the JSON is parsed, so an oversized input is never parsed at all.
    if (bytes.size() > MaxFileSize)
        throw Error(QStringLiteral("文件过大 (最多 %1 字节)").arg(MaxFileSize));
    QJsonParseError error;
    const QJsonDocument document = QJsonDocument::fromJson(bytes, &error);
    if (error.error != QJsonParseError::NoError)
        throw Error(QStringLiteral("JSON 格式错误，%1: %2").arg(position(bytes, error.offset), error.errorString()));
    // A non-object root is wrapped as an undefined value so that fail() has a Reader to throw
    // from.
    const Reader root(document.isObject() ? QJsonValue(document.object()) : QJsonValue(), QString());
    if (!document.isObject())
        root.fail(QStringLiteral("文件应为一个 JSON 对象 {...}"));

    const Reader format = root.member(QStringLiteral("format"));
    if (format.text(QString(), 100) != kFormat)
        format.fail(QStringLiteral("应为 “%1”").arg(kFormat));

    ReportTemplate t;
    t.name = root.member(QStringLiteral("name")).text(QString(), 200);
    const Reader paper = root.member(QStringLiteral("paper"));
    paper.object();
    // The paper and its width and height are required, each 10..2000 mm.
    t.paper = QSizeF(paper.member(QStringLiteral("width")).number(10, MaxPaper),
                     paper.member(QStringLiteral("height")).number(10, MaxPaper));
    const Reader margins = paper.member(QStringLiteral("margins"));
    if (!margins.missing()) {
        margins.object();
        // Each margin may be at most half the shorter side less 1 mm: for 210 x 297 that is 104.
        // Absent margins keep the default 10 on every side, but a margin left out inside "margins"
        // becomes 0.
        const double most = std::min(t.paper.width(), t.paper.height()) / 2 - 1;
        t.margins = QMarginsF(margins.member(QStringLiteral("left")).number(0, most, 0),
                              margins.member(QStringLiteral("top")).number(0, most, 0),
                              margins.member(QStringLiteral("right")).number(0, most, 0),
                              margins.member(QStringLiteral("bottom")).number(0, most, 0));
    }
    // An absent family or size keeps the built-in default, but bold is always overwritten, so an
    // absent bold turns it off.
    const Font font = readFont(root.member(QStringLiteral("font")));
    if (!font.family.isEmpty())
        t.font.family = font.family;
    if (font.size > 0)
        t.font.size = font.size;
    t.font.bold = font.bold;

    int itemCount = 0;
    // The bands are read in this order, so item-limit errors name the first band where the count
    // runs out.
    t.header = readBand(root.member(QStringLiteral("header")), false, &itemCount);
    t.detail = readBand(root.member(QStringLiteral("detail")), true, &itemCount);
    t.footer = readBand(root.member(QStringLiteral("footer")), false, &itemCount);
    // A missing detail reads as an empty band above, so its absence is reported here, after any
    // errors in the header and footer.
    if (root.member(QStringLiteral("detail")).missing())
        root.member(QStringLiteral("detail")).fail(QStringLiteral("缺少此项"));
    if (t.detail.height < MinDetailHeight)
        root.member(QStringLiteral("detail")).member(QStringLiteral("height")).fail(QStringLiteral("应不小于 %1").arg(MinDetailHeight));
    // At least one record must fit on each page, which also keeps recordsPerPage at 1 or more.
    if (t.bodyHeight() < t.detail.height)
        root.fail(QStringLiteral("页眉、页脚与一行明细的高度之和超过了纸张除去边距的高度"));
    return t;
}

ReportTemplate ReportTemplate::read(const QString &file)
{
    // Every failure, including those from parse, gets the same heading and file name, joined by CR
    // characters.
    const auto fail = [&](const QString &what) {
        throw Error(QStringLiteral("报表模板文件有错误!\r") + file + QLatin1Char('\r') + what);
    };
    QFile f(file);
    if (!f.open(QIODevice::ReadOnly))
        fail(f.errorString());
    if (f.size() > MaxFileSize)
        fail(QStringLiteral("文件过大 (最多 %1 字节)").arg(MaxFileSize));
    // At most one byte over the limit is read, so a file that grew after the size check still
    // fails in parse's own size check.
    const QByteArray bytes = f.read(MaxFileSize + 1);
    if (f.error() != QFileDevice::NoError)
        fail(f.errorString());
    try {
        return parse(bytes);
    } catch (const Error &e) {
        fail(e.text());
    }
    // Never reached, since fail always throws; it only gives every path a return.
    return {};
}
