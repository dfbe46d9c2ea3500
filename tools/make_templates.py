#!/usr/bin/env python3
"""Writes the spreadsheet templates in xlt/ (Office Open XML .xltx).

Each template: row 1 a title (the text {公司名称} is replaced by the company's name when a
workbook is made), the rows up to the first data row are headings, and the first data row
itself is a sample row whose cell styles the written data takes over column by column.
Run by hand after changing this file: python3 tools/make_templates.py
"""
import os
import zipfile
from xml.sax.saxutils import escape

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))

TEMPLATES = {
    "jcda.xltx": {
        "title": "{公司名称}职工基础档案",
        "subtitle": "导出时间：{导出时间}",
        "first_data_row": 3,
        "columns": [
            ("编号", 9, "t"), ("姓名", 9, "t"), ("籍贯", 14, "t"), ("住址", 28, "t"), ("邮编", 8, "t"),
            ("性别", 5, "t"), ("婚否", 6, "t"), ("健康状况", 9, "t"), ("民族", 8, "t"), ("政治面貌", 11, "t"),
            ("身份证号", 21, "t"), ("出生日期", 11, "t"), ("职工类型", 11, "t"), ("单位", 14, "t"),
            ("部门", 12, "t"), ("联系电话", 14, "t"), ("移动电话", 13, "t"), ("参加工作", 11, "t"),
            ("入本单位", 11, "t"), ("曾经学历", 10, "t"), ("最高学历", 10, "t"), ("毕业院校", 18, "t"),
            ("岗位", 12, "t"), ("岗别", 8, "t"), ("档次", 6, "t"), ("职务", 10, "t"), ("职称", 12, "t"),
            ("来源", 10, "t"), ("用工形式", 16, "t"), ("合同开始日", 11, "t"), ("合同终止日", 11, "t"),
            ("备注", 24, "t"), ("建档人", 9, "t"),
        ],
    },
    "gzff.xltx": {
        "title": "{公司名称}工资发放表",
        "subtitle": "月度：{月度}　　导出时间：{导出时间}",
        "first_data_row": 4,
        "columns": [
            ("姓名", 9, "t"), ("职务", 10, "t"), ("月度", 8, "t"), ("单位", 14, "t"), ("部门", 12, "t"),
            ("开户银行", 14, "t"), ("银行帐号", 22, "t"), ("岗位工资", 11, "n"), ("补贴", 10, "n"),
            ("加班工资", 10, "n"), ("效益工资", 10, "n"), ("其它应发", 10, "n"), ("应发合计", 12, "n"),
            ("养老金", 10, "n"), ("失业金", 9, "n"), ("医保金", 9, "n"), ("公积金", 10, "n"), ("房水电", 9, "n"),
            ("其它应扣", 10, "n"), ("代扣税", 10, "n"), ("应扣合计", 12, "n"), ("实发工资", 12, "n"),
            ("记录人", 9, "t"), ("备注", 16, "t"),
        ],
    },
    "dagz.xltx": {
        "title": "{公司名称}职工工资档案",
        "subtitle": "导出时间：{导出时间}",
        "first_data_row": 4,
        "columns": [
            ("姓名", 9, "t"), ("职务", 10, "t"), ("单位", 14, "t"), ("部门", 12, "t"), ("开户银行", 14, "t"),
            ("银行帐号", 22, "t"), ("岗位工资", 11, "n"), ("补贴", 10, "n"), ("加班工资", 10, "n"),
            ("效益工资", 10, "n"), ("其它应发", 10, "n"), ("养老金", 10, "n"), ("失业金", 9, "n"),
            ("医保金", 9, "n"), ("公积金", 10, "n"), ("房水电", 9, "n"), ("其它应扣", 10, "n"), ("代扣税", 10, "n"),
        ],
    },
    # The yearly summary: its heading row (row 3) is written by the program, one column per month.
    "ndhz.xltx": {
        "title": "{公司名称}{年度}年度实发工资汇总",
        "subtitle": "{汇总方式}　　导出时间：{导出时间}",
        "first_data_row": 4,
        "blank_headings": True,
        "columns": [("", 16, "t")] + [("", 12, "n")] * 39,
    },
    # 社保公积金明细: the heading row (row 3) is written by the program: 姓名, 单位, 部门, both bases,
    # each item's personal and employer share, the two totals; a 合计 row closes the list.
    "sbmx.xltx": {
        "title": "{公司名称}社保公积金明细",
        "subtitle": "月度：{月度}　　导出时间：{导出时间}",
        "first_data_row": 4,
        "blank_headings": True,
        "columns": [("", 9, "t"), ("", 14, "t"), ("", 12, "t")] + [("", 12, "n")] * 37,
    },
    # 人工成本: 单位, one column per month, 全年合计; each cell 应发合计 plus the employer's shares.
    "rgcb.xltx": {
        "title": "{公司名称}{年度}年度人工成本",
        "subtitle": "应发合计加单位缴纳的社会保险和住房公积金　　导出时间：{导出时间}",
        "first_data_row": 4,
        "blank_headings": True,
        "columns": [("", 16, "t")] + [("", 14, "n")] * 13,
    },
}

# The workbooks to fill for the imports: a title, a line on how to fill it, the headings the import
# matches and one example row, to be replaced by the clerk's own rows.
_PAY_ITEMS = ["岗位工资", "补贴", "加班工资", "效益工资", "其它应发", "养老金", "失业金", "医保金", "公积金",
              "房水电", "其它应扣"]
TEMPLATES["drda.xltx"] = {
    "title": "职工档案导入",
    "subtitle": "从第 4 行起每行一名职工，第 4 行是示例，请改为实际数据；编号、姓名必填，其余可空；日期写作 1990-05-17；"
                "身份证号、编号、邮编、电话请设为文本格式；没有的列可以删除",
    "first_data_row": 4,
    "columns": [(name, width, "t") for name, width, _ in TEMPLATES["jcda.xltx"]["columns"][:-1]],
    "example": ["0001", "张丽", "江苏南京", "南京市鼓楼区中山路 1 号", "210000", "女", "已婚", "良好", "汉族", "群众",
                "11010519491231002X", "1949-12-31", "正式职工", "总厂", "一车间", "025-12345678", "13800000000",
                "1968-07-01", "1980-03-01", "高中", "大学本科", "南京大学", "专业技术岗位", "三级岗", "二档", "主管",
                "工程师", "社会招聘", "固定期限劳动合同", "2024-01-01", "2026-12-31", "示例，导入前请改为实际数据"],
}
TEMPLATES["drff.xltx"] = {
    "title": "本月工资数据导入",
    "subtitle": "每行一名职工，按编号（没有编号列时按姓名）找到该月的发放记录；只改动填了数的项目，空格不变；"
                "不填代扣税时程序按月度重算；不需要的列可以删除",
    "first_data_row": 4,
    "columns": [("编号", 9, "t"), ("姓名", 9, "t")] + [(name, 10, "n") for name in _PAY_ITEMS],
    "example": ["0001", "张丽", "", "", "450", "1200", "", "", "", "", "", "86.5", ""],
}
TEMPLATES["drgz.xltx"] = {
    "title": "工资档案导入",
    "subtitle": "每行一名职工，按编号（没有编号列时按姓名）找到其工资档案；只改动填了数的项目，空格不变；不需要的列可以删除",
    "first_data_row": 4,
    "columns": [("编号", 9, "t"), ("姓名", 9, "t")] + [(name, 10, "n") for name in _PAY_ITEMS + ["代扣税"]],
    "example": ["0001", "张丽", "5000", "800", "", "", "", "400", "20", "100", "500", "", "", ""],
}

STYLES = """<?xml version="1.0" encoding="UTF-8" standalone="yes"?>
<styleSheet xmlns="http://schemas.openxmlformats.org/spreadsheetml/2006/main">
<numFmts count="1"><numFmt numFmtId="164" formatCode="#,##0.00"/></numFmts>
<fonts count="4">
<font><sz val="11"/><name val="宋体"/><family val="3"/><charset val="134"/></font>
<font><b/><sz val="16"/><name val="黑体"/><family val="3"/><charset val="134"/></font>
<font><b/><sz val="11"/><name val="宋体"/><family val="3"/><charset val="134"/></font>
<font><sz val="9"/><color rgb="FF595959"/><name val="宋体"/><family val="3"/><charset val="134"/></font>
</fonts>
<fills count="3">
<fill><patternFill patternType="none"/></fill>
<fill><patternFill patternType="gray125"/></fill>
<fill><patternFill patternType="solid"><fgColor rgb="FFDCE6F1"/><bgColor indexed="64"/></patternFill></fill>
</fills>
<borders count="2">
<border><left/><right/><top/><bottom/><diagonal/></border>
<border><left style="thin"><color rgb="FF8EA9C1"/></left><right style="thin"><color rgb="FF8EA9C1"/></right><top style="thin"><color rgb="FF8EA9C1"/></top><bottom style="thin"><color rgb="FF8EA9C1"/></bottom><diagonal/></border>
</borders>
<cellStyleXfs count="1"><xf numFmtId="0" fontId="0" fillId="0" borderId="0"/></cellStyleXfs>
<cellXfs count="6">
<xf numFmtId="0" fontId="0" fillId="0" borderId="0" xfId="0"/>
<xf numFmtId="0" fontId="1" fillId="0" borderId="0" xfId="0" applyFont="1" applyAlignment="1"><alignment horizontal="left" vertical="center"/></xf>
<xf numFmtId="0" fontId="2" fillId="2" borderId="1" xfId="0" applyFont="1" applyFill="1" applyBorder="1" applyAlignment="1"><alignment horizontal="center" vertical="center" wrapText="1"/></xf>
<xf numFmtId="49" fontId="0" fillId="0" borderId="1" xfId="0" applyNumberFormat="1" applyBorder="1"/>
<xf numFmtId="164" fontId="0" fillId="0" borderId="1" xfId="0" applyNumberFormat="1" applyBorder="1"/>
<xf numFmtId="0" fontId="3" fillId="0" borderId="0" xfId="0" applyFont="1"/>
</cellXfs>
<cellStyles count="1"><cellStyle name="常规" xfId="0" builtinId="0"/></cellStyles>
</styleSheet>
"""


def column_name(index):  # 1-based
    name = ""
    while index:
        index, rest = divmod(index - 1, 26)
        name = chr(65 + rest) + name
    return name


def inline(ref, text, style):
    return f'<c r="{ref}" s="{style}" t="inlineStr"><is><t>{escape(text)}</t></is></c>'


def sheet(layout):
    cols = layout["columns"]
    first = layout["first_data_row"]
    last_col = column_name(len(cols))
    rows = []
    title_cells = [inline("A1", layout["title"], 1)]
    rows.append(f'<row r="1" ht="30" customHeight="1">{"".join(title_cells)}</row>')
    heading_row = first - 1
    if heading_row > 2:
        rows.append(f'<row r="2">{inline("A2", layout["subtitle"], 5)}</row>')
    if layout.get("blank_headings"):
        heads = "".join(f'<c r="{column_name(i)}{heading_row}" s="2"/>' for i in range(1, len(cols) + 1))
    else:
        heads = "".join(inline(f"{column_name(i)}{heading_row}", name, 2) for i, (name, _, _) in enumerate(cols, 1))
    rows.append(f'<row r="{heading_row}" ht="20" customHeight="1">{heads}</row>')
    example = layout.get("example")
    if example:  # a filled example row (the templates of the imports)
        sample = "".join(inline(f"{column_name(i)}{first}", value, 3) if kind == "t"
                         else f'<c r="{column_name(i)}{first}" s="4"><v>{value}</v></c>' if value != ""
                         else f'<c r="{column_name(i)}{first}" s="4"/>'
                         for i, ((_, _, kind), value) in enumerate(zip(cols, example), 1))
    else:
        sample = "".join(f'<c r="{column_name(i)}{first}" s="{3 if kind == "t" else 4}"/>' for i, (_, _, kind) in enumerate(cols, 1))
    rows.append(f'<row r="{first}">{sample}</row>')
    widths = "".join(f'<col min="{i}" max="{i}" width="{w}" customWidth="1"/>' for i, (_, w, _) in enumerate(cols, 1))
    return f"""<?xml version="1.0" encoding="UTF-8" standalone="yes"?>
<worksheet xmlns="http://schemas.openxmlformats.org/spreadsheetml/2006/main" xmlns:r="http://schemas.openxmlformats.org/officeDocument/2006/relationships">
<dimension ref="A1:{last_col}{first}"/>
<sheetViews><sheetView workbookViewId="0"><pane ySplit="{first - 1}" topLeftCell="A{first}" activePane="bottomLeft" state="frozen"/></sheetView></sheetViews>
<sheetFormatPr defaultRowHeight="15"/>
<cols>{widths}</cols>
<sheetData>{"".join(rows)}</sheetData>
<pageMargins left="0.5" right="0.5" top="0.6" bottom="0.6" header="0.3" footer="0.3"/>
<pageSetup paperSize="9" orientation="landscape"/>
</worksheet>
"""


CONTENT_TYPES = """<?xml version="1.0" encoding="UTF-8" standalone="yes"?>
<Types xmlns="http://schemas.openxmlformats.org/package/2006/content-types">
<Default Extension="rels" ContentType="application/vnd.openxmlformats-package.relationships+xml"/>
<Default Extension="xml" ContentType="application/xml"/>
<Override PartName="/xl/workbook.xml" ContentType="application/vnd.openxmlformats-officedocument.spreadsheetml.template.main+xml"/>
<Override PartName="/xl/worksheets/sheet1.xml" ContentType="application/vnd.openxmlformats-officedocument.spreadsheetml.worksheet+xml"/>
<Override PartName="/xl/styles.xml" ContentType="application/vnd.openxmlformats-officedocument.spreadsheetml.styles+xml"/>
</Types>
"""

ROOT_RELS = """<?xml version="1.0" encoding="UTF-8" standalone="yes"?>
<Relationships xmlns="http://schemas.openxmlformats.org/package/2006/relationships">
<Relationship Id="rId1" Type="http://schemas.openxmlformats.org/officeDocument/2006/relationships/officeDocument" Target="xl/workbook.xml"/>
</Relationships>
"""

WORKBOOK = """<?xml version="1.0" encoding="UTF-8" standalone="yes"?>
<workbook xmlns="http://schemas.openxmlformats.org/spreadsheetml/2006/main" xmlns:r="http://schemas.openxmlformats.org/officeDocument/2006/relationships">
<bookViews><workbookView/></bookViews>
<sheets><sheet name="Sheet1" sheetId="1" r:id="rId1"/></sheets>
</workbook>
"""

WORKBOOK_RELS = """<?xml version="1.0" encoding="UTF-8" standalone="yes"?>
<Relationships xmlns="http://schemas.openxmlformats.org/package/2006/relationships">
<Relationship Id="rId1" Type="http://schemas.openxmlformats.org/officeDocument/2006/relationships/worksheet" Target="worksheets/sheet1.xml"/>
<Relationship Id="rId2" Type="http://schemas.openxmlformats.org/officeDocument/2006/relationships/styles" Target="styles.xml"/>
</Relationships>
"""


# 代发工资清单: a list per sheet. The row holding {序号}, {姓名} … is repeated for every line, the
# rows below it follow the list. Sheet 1 is a bank's list, sheet 2 the lines set aside (待处理).
LISTS = {
    "dfqd.xltx": [
        {
            "name": "代发清单",
            "title": "{公司名称}代发工资清单",
            "subtitle": "开户银行：{开户银行}　　月度：{月度}　　笔数：{笔数}　　导出时间：{导出时间}",
            "columns": [("序号", 7, "{序号}", 6), ("姓名", 12, "{姓名}", 3), ("银行帐号", 26, "{银行帐号}", 3),
                        ("金额", 15, "{金额}", 4)],
            "total": [("合计", 2), ("", 2), ("", 2), ("{合计}", 7)],
        },
        {
            "name": "待处理",
            "title": "{公司名称}代发工资清单　待处理",
            "subtitle": "月度：{月度}　　以下 {笔数} 笔未列入银行清单，请核对后另行处理　　导出时间：{导出时间}",
            "columns": [("序号", 7, "{序号}", 6), ("姓名", 12, "{姓名}", 3), ("银行帐号", 26, "{银行帐号}", 3),
                        ("金额", 15, "{金额}", 4), ("原因", 18, "{原因}", 3)],
            "total": [("合计", 2), ("", 2), ("", 2), ("{合计}", 7), ("", 2)],
        },
    ],
}

# 个税申报: the withholding client's import of 正常工资薪金所得 takes its headings in row 1 and a
# line per employee below, so that sheet has neither title nor total ("bare"); a clerk whose client
# differs moves the columns, placeholders and all. 需核对 lists the identity numbers that failed.
TAX_CHECK_SHEET = {
    "name": "需核对",
    "title": "{公司名称}个税申报　需核对",
    "subtitle": "月度：{月度}　　以下 {笔数} 人的证件号码未通过核对，请在基础档案中改正后重新导出　　导出时间：{导出时间}",
    "columns": [("序号", 7, "{序号}", 6), ("工号", 10, "{工号}", 3), ("姓名", 10, "{姓名}", 3),
                ("证件号码", 22, "{证件号码}", 3), ("出生日期", 12, "{出生日期}", 3), ("性别", 6, "{性别}", 3),
                ("问题", 60, "{问题}", 3)],
}
_PERSON = [("工号", 10, "{工号}", 3), ("姓名", 10, "{姓名}", 3), ("证件类型", 12, "{证件类型}", 3),
           ("证件号码", 22, "{证件号码}", 3)]
_CATEGORIES = ["子女教育", "继续教育", "住房贷款利息", "住房租金", "赡养老人", "3岁以下婴幼儿照护", "个人养老金"]
LISTS["gssb.xltx"] = [
    {
        "name": "正常工资薪金所得",
        "bare": True,
        "columns": _PERSON + [("本期收入", 12, "{本期收入}", 4), ("本期免税收入", 12, "", 4),
                              ("基本养老保险费", 12, "{基本养老保险费}", 4), ("基本医疗保险费", 12, "{基本医疗保险费}", 4),
                              ("失业保险费", 11, "{失业保险费}", 4), ("住房公积金", 11, "{住房公积金}", 4)]
                   + [(f"累计{c}", 12, f"{{累计{c}}}", 4) for c in _CATEGORIES]
                   + [(name, 12, "", 4) for name in ["企业(职业)年金", "商业健康保险", "税延养老保险", "其他",
                                                      "准予扣除的捐赠额", "减免税额"]]
                   + [("备注", 16, "", 3)],
    },
    TAX_CHECK_SHEET,
]
# 个税申报 of the year-end bonuses taxed on their own: the client's import of 全年一次性奖金收入.
LISTS["gsjj.xltx"] = [
    {
        "name": "全年一次性奖金收入",
        "bare": True,
        "columns": _PERSON + [("全年一次性奖金额", 14, "{全年一次性奖金额}", 4), ("免税收入", 12, "", 4)]
                   + [(name, 12, "", 4) for name in ["其他", "准予扣除的捐赠额", "减免税额"]] + [("备注", 16, "", 3)],
    },
    TAX_CHECK_SHEET,
    # The rows of an import (bonuses, opening figures) that were refused, and why; nothing was taken.
    {
        "name": "未导入",
        "title": "{公司名称}{导入内容}　未导入",
        "subtitle": "文件：{文件}　　以下 {笔数} 行有误，整个文件均未导入，请改正后重新导入　　导出时间：{导出时间}",
        "columns": [("行号", 7, "{行号}", 6), ("编号", 10, "{编号}", 3), ("金额", 14, "{金额}", 3),
                    ("原因", 60, "{原因}", 3)],
    },
]

# The rows an import refused, a sheet for each sheet read: the source's own headings (row 3, as the
# program fills {标题1} …), each refused row's cells as the source shows them ({1} …), and 错误原因
# after them. 120 columns at most.
REFUSED_COLUMNS = 120
LISTS["wdr.xltx"] = [
    {
        "name": "未导入的行",
        "title": "{文件} 未导入的行",
        "subtitle": "工作表：{工作表}　　导入时间：{导出时间}",
        "columns": [(f"{{标题{i}}}", 12, f"{{{i}}}", 3) for i in range(1, REFUSED_COLUMNS + 1)],
    },
]

# The further sheets of the archive import's workbook: an employee's entries keyed by 编号, with the
# headings of the entry lists (姓名 only to help the clerk; the archive's name is taken).
DRDA_ENTRY_SHEETS = [
    {
        "name": "家庭成员",
        "title": "家庭成员",
        "subtitle": "每行一名家庭成员，按编号找到职工（档案中已有或在第一张工作表中）；成员姓名、关系必填；不需要时删除本表",
        "columns": [("编号", 9, "0001", 3), ("姓名", 9, "张丽", 3), ("成员姓名", 10, "王强", 3), ("关系", 8, "丈夫", 3),
                    ("所在单位", 30, "南京市第一中学", 3)],
    },
    {
        "name": "个人简历",
        "title": "个人简历",
        "subtitle": "每行一段经历，按编号找到职工；开始时间、结束时间、所在单位必填，日期写作 1990-05-17；不需要时删除本表",
        "columns": [("编号", 9, "0001", 3), ("姓名", 9, "张丽", 3), ("开始时间", 11, "1968-07-01", 3),
                    ("结束时间", 11, "1980-02-29", 3), ("所在单位", 30, "南京无线电厂", 3), ("职务", 10, "技术员", 3),
                    ("证明人", 9, "李明", 3)],
    },
    {
        "name": "所获荣誉",
        "title": "所获荣誉",
        "subtitle": "每行一项荣誉，按编号找到职工；获得时间、所获称号必填，日期写作 1990-05-17；不需要时删除本表",
        "columns": [("编号", 9, "0001", 3), ("姓名", 9, "张丽", 3), ("获得时间", 11, "1995-05-01", 3),
                    ("所获称号", 20, "先进工作者", 3), ("颁发单位", 30, "南京市总工会", 3)],
    },
]

LIST_STYLES = STYLES.replace('<cellXfs count="6">', '<cellXfs count="8">').replace(
    "</cellXfs>",
    '<xf numFmtId="1" fontId="0" fillId="0" borderId="1" xfId="0" applyNumberFormat="1" applyBorder="1" '
    'applyAlignment="1"><alignment horizontal="center"/></xf>\n'
    '<xf numFmtId="164" fontId="2" fillId="2" borderId="1" xfId="0" applyNumberFormat="1" applyFont="1" '
    'applyFill="1" applyBorder="1"/>\n</cellXfs>')


def list_sheet(layout):
    cols = layout["columns"]
    last_col = column_name(len(cols))
    bare = layout.get("bare", False)
    heading = 1 if bare else 3
    rows = [] if bare else [f'<row r="1" ht="30" customHeight="1">{inline("A1", layout["title"], 1)}</row>',
                            f'<row r="2">{inline("A2", layout["subtitle"], 5)}</row>']
    heads = "".join(inline(f"{column_name(i)}{heading}", name, 2) for i, (name, _, _, _) in enumerate(cols, 1))
    rows.append(f'<row r="{heading}" ht="20" customHeight="1">{heads}</row>')
    line = heading + 1
    rows.append(f'<row r="{line}">' + "".join(inline(f"{column_name(i)}{line}", field, style) if field
                                               else f'<c r="{column_name(i)}{line}" s="{style}"/>'
                                               for i, (_, _, field, style) in enumerate(cols, 1)) + "</row>")
    if "total" in layout:
        total = "".join(inline(f"{column_name(i)}5", text, style) if text else f'<c r="{column_name(i)}5" s="{style}"/>'
                        for i, (text, style) in enumerate(layout["total"], 1))
        rows.append(f'<row r="5">{total}</row>')
    last_row = 5 if "total" in layout else line
    merge = "" if bare else f'<mergeCells count="1"><mergeCell ref="A1:{last_col}1"/></mergeCells>\n'
    widths = "".join(f'<col min="{i}" max="{i}" width="{w}" customWidth="1"/>' for i, (_, w, _, _) in enumerate(cols, 1))
    return f"""<?xml version="1.0" encoding="UTF-8" standalone="yes"?>
<worksheet xmlns="http://schemas.openxmlformats.org/spreadsheetml/2006/main" xmlns:r="http://schemas.openxmlformats.org/officeDocument/2006/relationships">
<dimension ref="A1:{last_col}{last_row}"/>
<sheetViews><sheetView workbookViewId="0"><pane ySplit="{heading}" topLeftCell="A{line}" activePane="bottomLeft" state="frozen"/></sheetView></sheetViews>
<sheetFormatPr defaultRowHeight="15"/>
<cols>{widths}</cols>
<sheetData>{"".join(rows)}</sheetData>
{merge}<pageMargins left="0.5" right="0.5" top="0.6" bottom="0.6" header="0.3" footer="0.3"/>
<pageSetup paperSize="9" orientation="portrait"/>
</worksheet>
"""


def write_list_template(name, sheets):
    path = os.path.join(ROOT, "xlt", name)
    n = len(sheets)
    types = CONTENT_TYPES.replace(
        '<Override PartName="/xl/worksheets/sheet1.xml" ContentType="application/vnd.openxmlformats-officedocument.spreadsheetml.worksheet+xml"/>\n',
        "".join(f'<Override PartName="/xl/worksheets/sheet{i}.xml" ContentType="application/vnd.openxmlformats-officedocument.spreadsheetml.worksheet+xml"/>\n'
                for i in range(1, n + 1)))
    workbook = WORKBOOK.replace('<sheet name="Sheet1" sheetId="1" r:id="rId1"/>',
                                "".join(f'<sheet name="{escape(s["name"])}" sheetId="{i}" r:id="rId{i}"/>'
                                        for i, s in enumerate(sheets, 1)))
    rels = ('<?xml version="1.0" encoding="UTF-8" standalone="yes"?>\n'
            '<Relationships xmlns="http://schemas.openxmlformats.org/package/2006/relationships">\n'
            + "".join(f'<Relationship Id="rId{i}" Type="http://schemas.openxmlformats.org/officeDocument/2006/relationships/worksheet" Target="worksheets/sheet{i}.xml"/>\n'
                      for i in range(1, n + 1))
            + f'<Relationship Id="rId{n + 1}" Type="http://schemas.openxmlformats.org/officeDocument/2006/relationships/styles" Target="styles.xml"/>\n'
            '</Relationships>\n')
    parts = [("[Content_Types].xml", types), ("_rels/.rels", ROOT_RELS), ("xl/workbook.xml", workbook),
             ("xl/_rels/workbook.xml.rels", rels), ("xl/styles.xml", LIST_STYLES)]
    parts += [(f"xl/worksheets/sheet{i}.xml", s["xml"] if "xml" in s else list_sheet(s))
              for i, s in enumerate(sheets, 1)]
    with zipfile.ZipFile(path, "w", zipfile.ZIP_DEFLATED) as z:
        for part, text in parts:
            info = zipfile.ZipInfo(part, date_time=(2026, 1, 1, 0, 0, 0))
            info.compress_type = zipfile.ZIP_DEFLATED
            z.writestr(info, text)
    print("wrote", path)


def main():
    for name, layout in TEMPLATES.items():
        if name == "drda.xltx":  # the employees, then their entries
            write_list_template(name, [{"name": "职工档案", "xml": sheet(layout)}] + DRDA_ENTRY_SHEETS)
            continue
        path = os.path.join(ROOT, "xlt", name)
        with zipfile.ZipFile(path, "w", zipfile.ZIP_DEFLATED) as z:
            for part, text in [("[Content_Types].xml", CONTENT_TYPES), ("_rels/.rels", ROOT_RELS),
                               ("xl/workbook.xml", WORKBOOK), ("xl/_rels/workbook.xml.rels", WORKBOOK_RELS),
                               ("xl/styles.xml", STYLES), ("xl/worksheets/sheet1.xml", sheet(layout))]:
                info = zipfile.ZipInfo(part, date_time=(2026, 1, 1, 0, 0, 0))
                info.compress_type = zipfile.ZIP_DEFLATED
                z.writestr(info, text)
        print("wrote", path)
    for name, sheets in LISTS.items():
        write_list_template(name, sheets)


if __name__ == "__main__":
    main()
