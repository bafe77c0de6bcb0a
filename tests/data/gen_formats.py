#!/usr/bin/env python3
"""Writes the test format sets, the templates map and the sample interchanges.

Each message template is described below as a small tree of segments, loops,
any-order groups, composites and elements; this script numbers the tree,
gives every definition its id and writes the format-set JSON document. The
sample X12 interchanges are generated too, so their counts and control
numbers always agree with what they hold.

Run from anywhere:  python3 tests/data/gen_formats.py
"""

import json
import os
import zlib

HERE = os.path.dirname(os.path.abspath(__file__))

FIRST_ORDINAL = 44  # ordinals below belong to the built-in envelope set

# Element ids the envelope set uses; documents must stay clear of them.
ENVELOPE_IDS = {-1093379074, 993089498, 1175659098}
ENVELOPE_RESERVED = range(-2147480000, -2147479900)


# --- template description -------------------------------------------------

class El:
    """A simple data element (or a component inside a composite)."""

    def __init__(self, name, ref, typ, mn, mx, usage="O", codes=None, repeat="1"):
        self.name, self.ref, self.typ, self.mn, self.mx = name, ref, typ, mn, mx
        self.usage, self.codes, self.repeat = usage, codes, repeat


class Comp:
    def __init__(self, name, ref, components, usage="O", rules=(), repeat="1"):
        self.name, self.ref, self.components = name, ref, components
        self.usage, self.rules, self.repeat = usage, list(rules), repeat


class Seg:
    """qualify: element 1 (HL03 for HL) selects this definition; qualify2: element 2 does."""

    def __init__(self, tag, usage, repeat, elements, name=None, key=None,
                 qualify=False, qualify2=False, rules=(), seqc=None):
        self.tag, self.usage, self.repeat, self.elements = tag, usage, repeat, elements
        self.name = name or tag
        self.key = key or self.name
        self.qualify, self.qualify2 = qualify, qualify2
        self.rules, self.seqc = list(rules), seqc


class Loop:
    kind = 6

    def __init__(self, name, loop_id, usage, repeat, members):
        self.name, self.loop_id, self.usage, self.repeat, self.members = name, loop_id, usage, repeat, members


class AnyOrder(Loop):
    kind = 7


class Message:
    def __init__(self, code, version, model, members, rules=(), agency="ASC"):
        self.code, self.version, self.model, self.members = code, version, model, members
        self.rules = list(rules)  # (formula, [(segment key, position, ...), ...])
        self.agency = agency  # as the reader infers it from the version

    @property
    def template_id(self):
        return f"{self.code}_{self.version}{self.agency}X12"


# --- numbering -------------------------------------------------------------

def element_id(el):
    """Equal definitions get equal ids in every document; the id is a hash."""
    text = "|".join([el.ref, el.typ, str(el.mn), str(el.mx), el.codes or ""])
    value = zlib.crc32(text.encode()) & 0xFFFFFFFF
    if value >= 1 << 31:
        value -= 1 << 32
    assert value != 0 and value not in ENVELOPE_IDS and value not in ENVELOPE_RESERVED, el.ref
    return value


def code_text(codes):
    return "," + ",".join(codes.split()) + ","


def element_type(el):
    return {"ID": f"X12_ID_{el.ref}", "AN": "X12_AN", "R": "X12_R", "DT": "X12_DT",
            "TM": "X12_TM"}.get(el.typ) or f"X12_{el.typ}"


class Builder:
    def __init__(self, message):
        self.msg = message
        self.base = int(message.code) * 10000  # ids of segments, composites and groups
        self.codes, self.elements, self.composites = {}, {}, {}
        self.segments, self.groups, self.terms = {}, {}, {}
        self.keys = {}
        self.next_ordinal = FIRST_ORDINAL
        self.counts = {"seg": 100, "comp": 500, "group": 800}

    def new_id(self, kind):
        self.counts[kind] += 1
        return self.base + self.counts[kind]

    def term(self, kind, ident, level, position, usage, repeat, name, parent):
        ordinal = self.next_ordinal
        self.next_ordinal += 1
        self.terms[ordinal] = {"Id": ident, "L": level, "T": kind, "O": ordinal, "P": position,
                               "U": usage, "R": repeat, "D": name, "PId": parent}
        return ordinal

    def add_element(self, el, level, position, parent):
        ident = element_id(el)
        definition = {"Tag": el.ref, "Min": el.mn, "Max": el.mx, "T": element_type(el)}
        assert self.elements.get(ident, definition) == definition, el.ref
        self.elements[ident] = definition
        if el.typ == "ID":
            self.codes[ident] = {"C": code_text(el.codes) if el.codes else ""}
        return self.term(2, ident, level, position, el.usage, el.repeat, f"{el.name}_{position}", parent)

    def add_member(self, item, level, position, parent):
        if isinstance(item, Seg):
            return self.add_segment(item, level, position, parent)
        return self.add_group(item, level, position, parent)

    def add_segment(self, seg, level, position, parent):
        ident = self.new_id("seg")
        ordinal = self.term(5, ident, level, position, seg.usage, seg.repeat, seg.name, parent)
        assert seg.key not in self.keys, f"segment key {seg.key} is not unique"
        self.keys[seg.key] = ordinal
        members = []
        for index, item in enumerate(seg.elements, start=1):
            if isinstance(item, Comp):
                members.append(self.add_composite(item, level + 1, index, ordinal))
            else:
                members.append(self.add_element(item, level + 1, index, ordinal))
        definition = {"Tag": seg.tag, "FC": 0, "SC": 0}
        if seg.qualify:
            definition["FC"] = self.terms[members[2 if seg.tag == "HL" else 0]]["Id"]
        if seg.qualify2:
            definition["SC"] = self.terms[members[1]]["Id"]
        if seg.rules:
            definition["Rules"] = seg.rules
        if seg.seqc:
            definition["SeqC"] = seg.seqc
        definition["S"] = members
        self.segments[ident] = definition
        return ordinal

    def add_composite(self, comp, level, position, parent):
        ident = self.new_id("comp")
        ordinal = self.term(4, ident, level, position, comp.usage, comp.repeat, f"{comp.name}_{position}", parent)
        members = [self.add_element(el, level + 1, index, ordinal)
                   for index, el in enumerate(comp.components, start=1)]
        definition = {"Tag": comp.ref}
        if comp.rules:
            definition["Rules"] = comp.rules
        definition["S"] = members
        self.composites[ident] = definition
        return ordinal

    def add_group(self, group, level, position, parent):
        ident = self.new_id("group")
        ordinal = self.term(group.kind, ident, level, position, group.usage, group.repeat, group.name, parent)
        definition = self.groups[ident] = {"Tag": group.loop_id}  # outer groups first in the table
        definition["S"] = [self.add_member(item, level + 1, index, ordinal)
                           for index, item in enumerate(group.members, start=1)]
        return ordinal

    def build(self):
        msg = self.msg
        top = [self.add_member(item, 0, index, 0) for index, item in enumerate(msg.members, start=1)]
        rules = []
        for formula, operands in msg.rules:
            subrules = [{"Elements": [self.keys[key]] + list(positions)} for key, *positions in operands]
            rules.append({"Id": formula, "SubRules": subrules})
        return {
            "Codes": self.codes,
            "Elements": self.elements,
            "Composites": self.composites,
            "Segments": self.segments,
            "Groups": self.groups,
            "Messages": {msg.template_id: {"Format": "X12", "Version": msg.version, "Model": msg.model,
                                           "Type": msg.code, "S": top}},
            "Terms": self.terms,
            "Rules": rules,
            "OrdinalIndex": self.next_ordinal,
        }


def write_document(document, path):
    """One table entry per line: readable, and diffs stay small."""
    def dump(value):
        return json.dumps(value, ensure_ascii=False, separators=(", ", ": "))

    lines = ["{"]
    names = list(document)
    for index, name in enumerate(names):
        value = document[name]
        comma = "," if index < len(names) - 1 else ""
        if isinstance(value, dict) and value:
            lines.append(f'  "{name}": {{')
            keys = list(value)
            for k_index, key in enumerate(keys):
                k_comma = "," if k_index < len(keys) - 1 else ""
                lines.append(f'    "{key}": {dump(value[key])}{k_comma}')
            lines.append(f"  }}{comma}")
        elif isinstance(value, list) and value:
            lines.append(f'  "{name}": [')
            for v_index, item in enumerate(value):
                v_comma = "," if v_index < len(value) - 1 else ""
                lines.append(f"    {dump(item)}{v_comma}")
            lines.append(f"  ]{comma}")
        else:
            lines.append(f'  "{name}": {dump(value)}{comma}')
    lines.append("}")
    with open(path, "w", encoding="utf-8", newline="\n") as out:
        out.write("\n".join(lines) + "\n")


# --- shared element definitions ----------------------------------------------

def st(code):
    return Seg("ST", "M", "1", [
        El("TransactionSetIdentifierCode", "143", "ID", 3, 3, "M", code),
        El("TransactionSetControlNumber", "329", "AN", 4, 9, "M"),
    ])


SE = Seg("SE", "M", "1", [
    El("NumberOfIncludedSegments", "96", "N0", 1, 10, "M"),
    El("TransactionSetControlNumber", "329", "AN", 4, 9, "M"),
])

REFERENCE_QUALIFIERS = "BM CN DP IA PD PK VR ZZ"


def ref(key=None, repeat=">1"):
    return Seg("REF", "O", repeat, [
        El("ReferenceIdentificationQualifier", "128", "ID", 2, 3, "M", REFERENCE_QUALIFIERS),
        El("ReferenceIdentification", "127", "AN", 1, 30),
        El("Description", "352", "AN", 1, 80),
        Comp("ReferenceIdentifier", "C040", [
            El("ReferenceIdentificationQualifier", "128", "ID", 2, 3, "M", REFERENCE_QUALIFIERS),
            El("ReferenceIdentification", "127", "AN", 1, 30, "M"),
            El("ReferenceIdentificationQualifier", "128", "ID", 2, 3, "O", REFERENCE_QUALIFIERS),
            El("ReferenceIdentification", "127", "AN", 1, 30),
        ], rules=["P0304"]),
    ], key=key, rules=["R0203"])


def dtm(codes, key=None):
    return Seg("DTM", "O", "10", [
        El("DateTimeQualifier", "374", "ID", 3, 3, "M", codes),
        El("Date", "373", "DT", 8, 8),
        El("Time", "337", "TM", 4, 8),
    ], key=key, rules=["C0302"])


def n1_loop(entity_codes, repeat="200"):
    return Loop("PartyLoop", "N1", "O", repeat, [
        Seg("N1", "M", "1", [
            El("EntityIdentifierCode", "98", "ID", 2, 3, "M", entity_codes),
            El("Name", "93", "AN", 1, 60),
            El("IdentificationCodeQualifier", "66", "ID", 1, 2, "O", "1 9 92"),
            El("IdentificationCode", "67", "AN", 2, 80),
        ], qualify=True, rules=["R0203", "P0304"]),
        Seg("N3", "O", "2", [
            El("AddressInformation", "166", "AN", 1, 55, "M"),
            El("AddressInformation", "166", "AN", 1, 55),
        ]),
        Seg("N4", "O", "1", [
            El("CityName", "19", "AN", 2, 30),
            El("StateOrProvinceCode", "156", "ID", 2, 2),
            El("PostalCode", "116", "ID", 3, 15),
            El("CountryCode", "26", "ID", 2, 3),
        ]),
    ])


PRODUCT_ID_QUALIFIERS = "BP UP VP"


# --- 850 purchase order, 004010 ---------------------------------------------------

PO850 = Message("850", "004010", "X12_004010_850", [
    st("850"),
    Seg("BEG", "M", "1", [
        El("TransactionSetPurposeCode", "353", "ID", 2, 2, "M", "00 01 05"),
        El("PurchaseOrderTypeCode", "92", "ID", 2, 2, "M", "DS KN NE SA"),
        El("PurchaseOrderNumber", "324", "AN", 1, 22, "M"),
        El("ReleaseNumber", "328", "AN", 1, 30),
        El("Date", "373", "DT", 8, 8, "M"),
    ]),
    ref("REF"),
    dtm("002 010 037", "DTM"),
    n1_loop("BT BY ST VN"),
    Loop("ItemLoop", "PO1", "M", "100000", [
        Seg("PO1", "M", "1", [
            El("AssignedIdentification", "350", "AN", 1, 20),
            El("QuantityOrdered", "330", "R", 1, 15),
            El("UnitOrBasisForMeasurementCode", "355", "ID", 2, 2, "O", "CA EA PK"),
            El("UnitPrice", "212", "R", 1, 17),
            El("BasisOfUnitPriceCode", "639", "ID", 2, 2, "O", "CP PE"),
            El("ProductServiceIDQualifier", "235", "ID", 2, 2, "O", PRODUCT_ID_QUALIFIERS),
            El("ProductServiceID", "234", "AN", 1, 48),
            El("ProductServiceIDQualifier", "235", "ID", 2, 2, "O", PRODUCT_ID_QUALIFIERS),
            El("ProductServiceID", "234", "AN", 1, 48),
        ], rules=["C0302", "P0607", "P0809"]),
        Loop("DescriptionLoop", "PID", "O", "1000", [
            Seg("PID", "M", "1", [
                El("ItemDescriptionType", "349", "ID", 1, 1, "M", "F S X"),
                El("ProductProcessCharacteristicCode", "750", "ID", 2, 3),
                El("AgencyQualifierCode", "559", "ID", 2, 2),
                El("ProductDescriptionCode", "751", "AN", 1, 12),
                El("Description", "352", "AN", 1, 80),
            ], rules=["R0405"]),
        ]),
    ]),
    Seg("CTT", "O", "1", [
        El("NumberOfLineItems", "354", "N0", 1, 6, "M"),
        El("HashTotal", "347", "R", 1, 10),
    ]),
    SE,
], rules=[
    # CTT02, the hash total, is the sum of the quantities ordered (PO102).
    (1, [("CTT", 2), ("PO1", 2)]),
])


# --- 856 ship notice, 004010 ------------------------------------------------------

def hl(level_code, child_codes="0 1"):
    return Seg("HL", "M", "1", [
        El("HierarchicalIDNumber", "628", "AN", 1, 12, "M"),
        El("HierarchicalParentIDNumber", "734", "AN", 1, 12),
        El("HierarchicalLevelCode", "735", "ID", 1, 2, "M", level_code),
        El("HierarchicalChildCode", "736", "ID", 1, 1, "O", child_codes),
    ], key=f"HL_{level_code}", qualify=True)


SN856 = Message("856", "004010", "X12_004010_856", [
    st("856"),
    Seg("BSN", "M", "1", [
        El("TransactionSetPurposeCode", "353", "ID", 2, 2, "M", "00 01 05"),
        El("ShipmentIdentification", "396", "AN", 2, 30, "M"),
        El("Date", "373", "DT", 8, 8, "M"),
        El("Time", "337", "TM", 4, 8, "M"),
    ]),
    Loop("ShipmentLoop", "HL", "M", "200000", [
        hl("S"),
        AnyOrder("ShipmentDetails", "ALL", "O", "1", [
            Seg("TD1", "O", "20", [
                El("PackagingCode", "103", "AN", 3, 5),
                El("LadingQuantity", "80", "N0", 1, 7),
            ]),
            Seg("TD5", "O", "12", [
                El("RoutingSequenceCode", "133", "ID", 1, 2, "O", "B O"),
                El("IdentificationCodeQualifier", "66", "ID", 1, 2, "O", "1 2 9 92"),
                El("IdentificationCode", "67", "AN", 2, 80),
            ], rules=["P0203"]),
            ref("REF_Shipment"),
            dtm("011 017 067", "DTM_Shipment"),
            n1_loop("SF ST", repeat="10"),
        ]),
        Loop("OrderLoop", "HL", "O", "200000", [
            hl("O"),
            Seg("PRF", "O", "1", [
                El("PurchaseOrderNumber", "324", "AN", 1, 22, "M"),
                El("ReleaseNumber", "328", "AN", 1, 30),
                El("ChangeOrderSequenceNumber", "327", "AN", 1, 8),
                El("Date", "373", "DT", 8, 8),
            ]),
            ref("REF_Order"),
            Loop("ItemLoop", "HL", "O", "200000", [
                hl("I", "0"),
                Seg("LIN", "O", "1", [
                    El("AssignedIdentification", "350", "AN", 1, 20),
                    El("ProductServiceIDQualifier", "235", "ID", 2, 2, "M", PRODUCT_ID_QUALIFIERS),
                    El("ProductServiceID", "234", "AN", 1, 48, "M"),
                ]),
                Seg("SN1", "O", "1", [
                    El("AssignedIdentification", "350", "AN", 1, 20),
                    El("NumberOfUnitsShipped", "382", "R", 1, 10, "M"),
                    El("UnitOrBasisForMeasurementCode", "355", "ID", 2, 2, "M", "CA EA PK"),
                ]),
            ]),
        ]),
    ]),
    Seg("CTT", "O", "1", [
        El("NumberOfLineItems", "354", "N0", 1, 6, "M"),
        El("HashTotal", "347", "R", 1, 10),
    ]),
    SE,
], rules=[
    # CTT02 is the sum of the units shipped (SN102).
    (1, [("CTT", 2), ("SN1", 2)]),
])


# --- 999 and 997 acknowledgments ----------------------------------------------------
#
# What the library's acknowledgment writer produces, so tests can read every
# acknowledgment back and see each segment placed.

def ack_st(code, with_version):
    elements = [
        El("TransactionSetIdentifierCode", "143", "ID", 3, 3, "M", code),
        El("TransactionSetControlNumber", "329", "AN", 4, 9, "M"),
    ]
    if with_version:
        elements.append(El("ImplementationConventionReference", "1705", "AN", 1, 35))
    return Seg("ST", "M", "1", elements)


def ack_ak1(with_version):
    elements = [
        El("FunctionalIdentifierCode", "479", "ID", 2, 2, "M"),
        El("GroupControlNumber", "28", "N0", 1, 9, "M"),
    ]
    if with_version:
        elements.append(El("VersionReleaseIndustryIdentifierCode", "480", "AN", 1, 12))
    return Seg("AK1", "M", "1", elements)


def ack_ak2():
    # The AK2 of a 997 carries ST03 too when the acknowledged set had one.
    return Seg("AK2", "M", "1", [
        El("TransactionSetIdentifierCode", "143", "ID", 3, 3, "M"),
        El("TransactionSetControlNumber", "329", "AN", 4, 9, "M"),
        El("ImplementationConventionReference", "1705", "AN", 1, 35),
    ])


def ack_segment_error(tag, code_ref):
    return Seg(tag, "M", "1", [
        El("SegmentIDCode", "721", "ID", 2, 3, "M"),
        El("SegmentPositionInTransactionSet", "719", "N0", 1, 10, "M"),
        El("LoopIdentifierCode", "447", "AN", 1, 4),
        El("SegmentSyntaxErrorCode", code_ref, "ID", 1, 3),
    ])


def ack_element_error(tag, code_ref, usage="M", repeat="1"):
    return Seg(tag, usage, repeat, [
        Comp("PositionInSegment", "C030", [
            El("ElementPositionInSegment", "722", "N0", 1, 2, "M"),
            El("ComponentDataElementPositionInComposite", "1528", "N0", 1, 2),
            El("RepeatingDataElementPosition", "1686", "N0", 1, 4),
        ], usage="M"),
        El("DataElementReferenceNumber", "725", "N0", 1, 4),
        El("DataElementSyntaxErrorCode", code_ref, "ID", 1, 3, "M"),
        El("CopyOfBadDataElement", "724", "AN", 1, 99),
    ])


def ack_set_response(tag, code_ref):
    return Seg(tag, "M", "1", [
        El("TransactionSetAcknowledgmentCode", "717", "ID", 1, 1, "M", "A E M R W X"),
    ] + [El("TransactionSetSyntaxErrorCode", code_ref, "ID", 1, 3) for _ in range(5)])


AK9 = Seg("AK9", "M", "1", [
    El("FunctionalGroupAcknowledgeCode", "715", "ID", 1, 1, "M", "A E M P R W X"),
    El("NumberOfTransactionSetsIncluded", "97", "N0", 1, 6, "M"),
    El("NumberOfReceivedTransactionSets", "123", "N0", 1, 6, "M"),
    El("NumberOfAcceptedTransactionSets", "2", "N0", 1, 6, "M"),
] + [El("FunctionalGroupSyntaxErrorCode", "716", "ID", 1, 3) for _ in range(5)])


ACK999 = Message("999", "005010X231A1", "X12_005010X231A1_999", [
    ack_st("999", True),
    ack_ak1(True),
    Loop("SetResponseLoop", "2000", "O", ">1", [
        ack_ak2(),
        Loop("SegmentErrorLoop", "2100", "O", ">1", [
            ack_segment_error("IK3", "620"),
            Loop("ElementErrorLoop", "2110", "O", ">1", [ack_element_error("IK4", "621")]),
        ]),
        ack_set_response("IK5", "618"),
    ]),
    AK9,
    SE,
], agency="HIPAA")

ACK997 = Message("997", "004010", "X12_004010_997", [
    ack_st("997", False),
    ack_ak1(False),
    Loop("SetResponseLoop", "AK2", "O", ">1", [
        ack_ak2(),
        Loop("SegmentErrorLoop", "AK3", "O", ">1", [
            ack_segment_error("AK3", "720"),
            ack_element_error("AK4", "723", "O", "99"),
        ]),
        ack_set_response("AK5", "718"),
    ]),
    AK9,
    SE,
])


TEMPLATES = [(PO850, "850_004010.json"), (SN856, "856_004010.json"),
             (ACK999, "999_005010X231A1.json"), (ACK997, "997_004010.json")]


def write_templates_map(path):
    # "location" is relative to the repository root; tests point it at their
    # own copy of this folder.
    maps = {f"{msg.code}:{msg.version}": {"type": 1, "name": name, "location": "tests/data"}
            for msg, name in TEMPLATES}
    with open(path, "w", encoding="utf-8", newline="\n") as out:
        json.dump({"default": None, "maps": maps}, out, indent=2)
        out.write("\n")


# --- sample interchanges ------------------------------------------------------------

def isa(control, version="00401", repetition="U"):
    fields = ["ISA", "00", " " * 10, "00", " " * 10, "ZZ", "SENDERID".ljust(15), "ZZ",
              "RECEIVERID".ljust(15), "261217", "0930", repetition, version, f"{control:09d}", "0", "T", ":"]
    return "*".join(fields)


def interchange(control, groups, version="00401", repetition="U", delimiters=None):
    """groups: list of (functional id, group control, [(transaction control, [segment, ...]), ...]).

    delimiters: (element, component, terminator, line end) to write instead of
    "*", ":", "~" and a line feed; no value in the samples holds any of them.
    """
    lines = [isa(control, version, repetition)]
    for functional_id, group_control, transactions in groups:
        lines.append(f"GS*{functional_id}*SENDERID*RECEIVERID*20261217*0930*{group_control}*X*004010")
        for code, number, body in transactions:
            segments = [f"ST*{code}*{number}"] + body
            segments.append(f"SE*{len(segments) + 1}*{number}")
            lines.extend(segments)
        lines.append(f"GE*{len(transactions)}*{group_control}")
    lines.append(f"IEA*{len(groups)}*{control:09d}")
    element, component, terminator, line_end = delimiters or ("*", ":", "~", "\n")
    table = str.maketrans({"*": element, ":": component})
    return "".join(line.translate(table) + terminator + line_end for line in lines)


def po_body(number, lines):
    body = [
        f"BEG*00*SA*{number}**20261215",
        "REF*DP*038",
        "REF*IA*V1234**PD:PROMO7",
        "DTM*002*20261230",
        "N1*ST*ACME DISTRIBUTION*92*0042",
        "N3*100 HARBOR WAY*DOCK 4",
        "N4*SPRINGFIELD*IL*62701*US",
        "N1*BT*ACME ACCOUNTS*92*0001",
        "N4*SPRINGFIELD*IL*62702",
    ]
    for index, (quantity, price, item, description) in enumerate(lines, start=1):
        body.append(f"PO1*{index}*{quantity}*EA*{price}*PE*VP*{item}*UP*0123456789{index:02d}")
        body.append(f"PID*F****{description}")
    total = sum(quantity for quantity, *_ in lines)
    body.append(f"CTT*{len(lines)}*{total}")
    return body


SAMPLE_850 = interchange(1, [("PO", 1, [
    ("850", "0001", po_body("PO-1001", [(12, "3.50", "WIDGET-A", "BLUE WIDGET"),
                                        (4, "12.25", "GADGET-B", "LARGE GADGET")])),
    ("850", "0002", po_body("PO-1002", [(30, "0.99", "BOLT-C", "ZINC BOLT M6")])),
])])


def asn_body():
    body = [
        "BSN*00*SHIP-77*20261216*1430",
        "HL*1**S*1",
        "TD5*B*2*FASTFREIGHT",
        "TD1*CTN25*3",
        "REF*BM*BOL445566",
        "DTM*011*20261216*1430",
        "N1*SF*ACME FACTORY*92*0007",
        "N4*DAYTON*OH*45402",
        "N1*ST*ACME DISTRIBUTION*92*0042",
        "HL*2*1*O*1",
        "PRF*PO-1001***20261215",
        "HL*3*2*I*0",
        "LIN*1*VP*WIDGET-A",
        "SN1*1*12*EA",
        "HL*4*2*I*0",
        "LIN*2*VP*GADGET-B",
        "SN1*2*4*EA",
        "HL*5*1*O*1",
        "PRF*PO-1002",
        "REF*CN*TRACK9",
        "HL*6*5*I*0",
        "LIN*1*VP*BOLT-C",
        "SN1*1*30*EA",
        "CTT*6*46",
    ]
    return body


SAMPLE_856 = interchange(2, [("SH", 7, [("856", "0701", asn_body())])], version="00501", repetition="^")

SAMPLE_MIXED = interchange(3, [
    ("PO", 11, [("850", "1101", po_body("PO-2001", [(5, "1.00", "WIDGET-A", "BLUE WIDGET")]))]),
    ("SH", 12, [("856", "1201", asn_body())]),
])

# Three interchanges, each with delimiters of its own: the second has other
# element, component, repetition and segment separators, the third goes back
# to the first one's. One line end for all, so that build gives it back.
SAMPLE_MULTI = (
    interchange(4, [("PO", 21, [("850", "2101", po_body("PO-3001", [(7, "2.00", "BOLT-C", "ZINC BOLT M6")]))])])
    + interchange(5, [
        ("PO", 22, [("850", "2201", po_body("PO-3002", [(1, "9.50", "GADGET-B", "LARGE GADGET")]))]),
        ("SH", 23, [("856", "2301", asn_body())]),
    ], version="00501", repetition="!", delimiters=("|", ">", "'", "\n"))
    + interchange(6, [("PO", 24, [("850", "2401", po_body("PO-3003", [(2, "4.00", "WIDGET-A", "BLUE WIDGET")]))])])
)


def main():
    for message, name in TEMPLATES:
        write_document(Builder(message).build(), os.path.join(HERE, name))
    write_templates_map(os.path.join(HERE, "templates.json"))
    for name, text in [("850_sample.x12", SAMPLE_850), ("856_sample.x12", SAMPLE_856),
                       ("mixed_sample.x12", SAMPLE_MIXED), ("multi_separators.x12", SAMPLE_MULTI)]:
        with open(os.path.join(HERE, name), "w", encoding="utf-8", newline="\n") as out:
            out.write(text)


if __name__ == "__main__":
    main()
