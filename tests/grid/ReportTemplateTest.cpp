// The report template reader: what a sound template holds, and for damaged ones the
// place and the reason the message names.
#include "grid/ReportTemplate.h"
#include "platform/Error.h"

#include <gtest/gtest.h>

namespace {

// Wraps the given members in an object that already has a valid format and 210 by 297 paper, so
// each damaged case fails on what it adds; rest must not end with a comma because only the closing
// brace follows it.
QByteArray withDetail(const char *rest)
{
    return QByteArray(R"({"format": "console-report 1", "paper": {"width": 210, "height": 297}, )") + rest + "}";
}

}  // namespace

TEST(ReportTemplate, ReadsPaperBandsAndItems)
{
    // A full template: paper with margins, a default font, a header with one centred bold text, a
    // detail band with one date-formatted field and one rule line, and a footer given only its
    // height.
    const ReportTemplate t = ReportTemplate::parse(R"({
      "format": "console-report 1", "name": "日志",
      "paper": {"width": 210, "height": 278, "margins": {"left": 6.35, "top": 6.35, "right": 6.35, "bottom": 6.35}},
      "font": {"size": 10},
      "header": {"height": 30, "items": [{"text": "系 统 日 志", "x": 0, "y": 0, "width": 197, "height": 10,
                                          "align": "center", "font": {"size": 16, "bold": true}}]},
      "detail": {"height": 5.5, "items": [{"field": "s_datetime", "x": 60, "y": 0, "width": 50, "height": 5.5,
                                          "format": "yyyy-MM-dd"}, {"line": [0, 5.5, 197, 5.5], "width": 0.1}]},
      "footer": {"height": 12}
    })");
    EXPECT_EQ(t.name, QStringLiteral("日志"));
    EXPECT_EQ(t.paper, QSizeF(210, 278));
    EXPECT_DOUBLE_EQ(t.margins.top(), 6.35);
    EXPECT_DOUBLE_EQ(t.font.size, 10);
    ASSERT_EQ(t.header.items.size(), 1u);
    // The align value "center" becomes Qt::AlignHCenter, a horizontal alignment only.
    EXPECT_EQ(t.header.items[0].alignment, Qt::AlignHCenter);
    EXPECT_TRUE(t.header.items[0].font.bold);
    ASSERT_EQ(t.detail.items.size(), 2u);
    EXPECT_EQ(t.detail.items[0].kind, ReportTemplate::Item::Kind::Field);
    EXPECT_EQ(t.detail.items[0].format, "yyyy-MM-dd");
    EXPECT_EQ(t.detail.items[1].kind, ReportTemplate::Item::Kind::Line);
    // A line item keeps its end points [x1, y1, x2, y2] as its box, here a rectangle of zero
    // height along y 5.5.
    EXPECT_EQ(t.detail.items[1].box, QRectF(QPointF(0, 5.5), QPointF(197, 5.5)));
    // 278 - 2 x 6.35 - 30 - 12 = 223.3 mm for lines of 5.5 mm.
    EXPECT_EQ(t.recordsPerPage(), 40);
}

TEST(ReportTemplate, DamagedTemplatesAreRefusedNamingWhereAndWhy)
{
    // Messages are matched by contains(), so text around the fragment, such as a column after the
    // line, is allowed. Paths follow the JSON nesting with zero-based indices. 1e-7 is refused
    // like 0. In the last case the header 200 and footer 90 sum to 290, less than the 297 of the
    // paper, yet are refused, so some margin applies even where the template names none.
    const struct {
        QByteArray input;
        const char *message;
    } cases[] = {
        {"", "JSON 格式错误，第1行第1列"},
        {"{\n  \"format\": \"console-report 1\",\n  \"paper\": {\"width\" 1}}", "JSON 格式错误，第3行"},
        {"[]", "文件应为一个 JSON 对象"},
        {R"({"format": "other", "paper": {"width": 210, "height": 297}, "detail": {"height": 5}})",
         "format: 应为 “console-report 1”"},
        {R"({"format": "console-report 1", "detail": {"height": 5}})", "paper: 应为对象"},
        {R"({"format": "console-report 1", "paper": {"width": 210, "height": 297}})", "detail: 缺少此项"},
        {withDetail(R"("detail": {"height": 0})"), "detail.height: 应不小于 1"},
        {withDetail(R"("detail": {"height": 1e-7})"), "detail.height: 应不小于 1"},
        {withDetail(R"("detail": {"height": 5, "items": {}})"), "detail.items: 应为数组"},
        {withDetail(R"("detail": {"height": 5, "items": [{"text": "a", "field": "b"}]})"),
         "detail.items[0]: 每项须有且只有"},
        {withDetail(R"("header": {"height": 5, "items": [{"field": "b", "x": 0, "y": 0, "width": 1, "height": 1}]},
                       "detail": {"height": 5})"),
         "header.items[0]: 记录字段只能放在 detail 中"},
        {withDetail(R"("detail": {"height": 5, "items": [{"text": "a", "x": -1, "y": 0, "width": 1, "height": 1}]})"),
         "detail.items[0].x: -1 超出范围"},
        {withDetail(R"("detail": {"height": 5, "items": [{"text": "a", "y": 0, "width": 1, "height": 1}]})"),
         "detail.items[0].x: 缺少此项"},
        {withDetail(R"("detail": {"height": 5, "items": [{"text": "a", "x": 0, "y": 0, "width": 1, "height": 1,
                       "align": "middle"}]})"),
         "detail.items[0].align: 应为 left、center 或 right"},
        {withDetail(R"("detail": {"height": 5, "items": [{"line": [0, 0, 1]}]})"), "detail.items[0].line: 应为 [x1, y1, x2, y2]"},
        {withDetail(R"("header": {"height": 200}, "footer": {"height": 90}, "detail": {"height": 5})"),
         "超过了纸张除去边距的高度"},
    };
    for (const auto &c : cases) {
        // Any failure in this iteration is printed with the input, which identifies the case.
        SCOPED_TRACE(c.input.toStdString());
        try {
            ReportTemplate::parse(c.input);
            // Reached only when parse returns normally, which is a failure since every case is
            // damaged.
            ADD_FAILURE() << "accepted";
        } catch (const Error &e) {
            // The fragment is UTF-8 bytes and is converted before searching the QString message.
            EXPECT_TRUE(e.text().contains(QString::fromUtf8(c.message))) << e.text().toStdString();
        }
    }
}
