#!/usr/bin/python3
# Writes the seed files of the fuzz targets into seeds/<target>/ from small
# texts and the test fixtures. Run once by hand; the results are committed.
import io
import os
import struct
import zipfile

here = os.path.dirname(os.path.abspath(__file__))
root = os.path.dirname(here)
fixtures = os.path.join(root, "tests", "fixtures", "platform")


def read(*parts):
    with open(os.path.join(*parts), "rb") as f:
        return f.read()


def two_parts(first, second):
    assert len(first) < 65536
    return struct.pack("<H", len(first)) + first + second


def put(target, name, data):
    folder = os.path.join(here, "seeds", target)
    os.makedirs(folder, exist_ok=True)
    with open(os.path.join(folder, name), "wb") as f:
        f.write(data if isinstance(data, bytes) else data.encode("utf-8"))


put("connection_string", "postgres", "Provider=PostgreSQL;Uid=pakro;Pwd=\"a;b\"\"c\";Initial Catalog=PAKROZ;Data Source=db.example,5432;Encrypt=no")
put("connection_string", "sqlite", "Provider=SQLite;Initial Catalog=PAKROZ;Data Source=/var/lib/pakro/pakroz.db")
put("connection_string", "sealed", "Provider=PostgreSQL;Uid=a;Pwd=sb1:AAAA;Initial Catalog=x;Data Source=h,1")

for i, t in enumerate(["412.565", "-0,30", "9223372036854775807", "-9223372036854775808", "0.000000000000000001", " 12 ", "1.2.3"]):
    put("decimal", "d%d" % i, t)

text = "Árvíztűrő tükörfúrógép ŐŰőű 0123 ;\"'"
put("codepage", "cp1250", text.encode("cp1250"))
put("codepage", "cp852", text.encode("cp852"))
put("codepage", "utf8", text)

xsd = """<?xml version="1.0" encoding="UTF-8"?>
<xsd:schema id="VFPData" xmlns:xsd="http://www.w3.org/2001/XMLSchema"><xsd:element name="VFPData"><xsd:complexType>
<xsd:choice maxOccurs="unbounded"><xsd:element name="ini" minOccurs="0" maxOccurs="unbounded"><xsd:complexType>
<xsd:attribute name="sqlcs" use="optional" type="xsd:string"/>
<xsd:attribute name="tel2" use="optional"><xsd:simpleType><xsd:restriction base="xsd:string"><xsd:maxLength value="25"/></xsd:restriction></xsd:simpleType></xsd:attribute>
<xsd:attribute name="comport" use="optional" type="xsd:int"/>
<xsd:attribute name="sql_pickup_date_from" use="optional" type="xsd:date"/>
<xsd:attribute name="lkereso" use="optional" type="xsd:boolean"/>
<xsd:attribute name="arfolyam" use="optional"><xsd:simpleType><xsd:restriction base="xsd:decimal"><xsd:totalDigits value="10"/><xsd:fractionDigits value="2"/></xsd:restriction></xsd:simpleType></xsd:attribute>
</xsd:complexType></xsd:element></xsd:choice></xsd:complexType></xsd:element></xsd:schema>
"""
xml = """<?xml version="1.0" encoding="UTF-8" standalone="yes"?>
<VFPData><ini sqlcs="Provider=SQLite;Initial Catalog=PAKROZ;Data Source=x.db" tel2="+36 1 555 1234" comport="3" sql_pickup_date_from="2012-01-13" lkereso="true" arfolyam="412.57"/></VFPData>
"""
put("settings", "record", two_parts(xsd.encode(), xml.encode()))

put("dbf", "manifest_vfp", two_parts(read(fixtures, "dbf", "manifest_vfp.dbf"), read(fixtures, "dbf", "manifest_vfp.fpt")))
put("dbf", "notes_db3", two_parts(read(fixtures, "dbf", "notes_db3.dbf"), read(fixtures, "dbf", "notes_db3.dbt")))
put("dbf", "cimzett_852", two_parts(read(fixtures, "dbf", "cimzett_852.dbf"), b""))

put("workbook", "import.xlsx", read(fixtures, "workbooks", "import.xlsx"))
put("workbook", "import.xls", read(fixtures, "workbooks", "import.xls"))
put("xls_check", "import.xls", read(fixtures, "workbooks", "import.xls"))

archive = io.BytesIO()
with zipfile.ZipFile(archive, "w", zipfile.ZIP_DEFLATED) as z:
    z.writestr("pakro.txt", "program " * 20)
    z.writestr("reports/", "")
    z.writestr("reports/szallitolevel.json", "{}")
    z.writestr("../kivul.txt", "x")
put("zip", "update.zip", archive.getvalue())

for name in ("cim_nyomtatas.json", "szallitolevel.json"):
    put("layout", name, read(root, "reports", name))

for i, e in enumerate(["iif(flag and packs >= 3, money(amount), 'nincs')", "number(amount / 3, 2) + ' ' + date(day + 30)",
                       "upper(left(trim(code), 2)) + text(moment)", "nvl(nothing, RiportCim) + text(page) + '/' + text(pages)",
                       "-(big * 10) / 0.5", "sum(amount) + count()"]):
    put("expression", "e%d" % i, e)

for i, c in enumerate(["do form forms\\ugyfel_v with 1, 'a', .T.", "DO PROGRAMS\\kilepes", "quit", "do form forms\\x with \"b\"\"c\", -1.5"]):
    put("command", "c%d" % i, c)

for i, t in enumerate(["Kovács%_\\", "[user]; -- /* ? */ 'x'", "SELECT TOP 10 a FROM t WHERE b = ? AND c = '?'"]):
    put("filter", "f%d" % i, t)
