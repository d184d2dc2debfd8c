#!/usr/bin/env python3
"""Generates the column layer of table entity classes from one description file per table.

    entitygen.py table    --out-dir DIR --include-dir tables/devices DESCRIPTION
        writes DIR/<Stem>Base.h and DIR/<Stem>Base.cpp for DESCRIPTION (named <Stem>.table)
    entitygen.py registry --out-dir DIR --include-dir tables --function NAME --sql-name NAME
                          [--source-root SRC] [--source-dir DIR] DESCRIPTION...
        writes DIR/NAME.h and DIR/NAME.cpp (the registration function) and
        DIR/<sql-name>.mariadb.sql and DIR/<sql-name>.sqlite.sql (the CREATE statements);
        with --source-root the descriptions may lie in several folders under SRC, and each entity
        class is included from its own folder (relative to SRC), else from --include-dir

Description format (one table per file, '#' starts a comment):

    table     TBL_Camera                 the table name, also the entity factory's name
    class     CTBLCamera                 the entity class, written by hand in <Stem>.h beside the file;
                                         the generated layer is CTBLCameraBase
    key       no auto                    key column ("auto": the database assigns it on insert);
                                         "key -" for a table without a key column (the layer then keeps
                                         a key of its own that is not a column)
    cached    no                         rows stay out of the stores' caches (default yes)
    local     yes                        local status table: never written to a database and left out
                                         of the CREATE statements (default no)
    softdelete IsDeleted                 the column that marks a row deleted
    composite camera_group_no camera_no  the two columns of a composite key
    relation  TBL_Record_Schedule camera_no delete
                                         a child table and its link column; action nothing, delete or
                                         zero (set the link column to 0)
    setting   DeviceID Category Key Setting
                                         a settings table: the layer is also the row's ISettingEntity
                                         (owner, category, key and value columns, in this order) and
                                         hands it out for "ISettingEntity"; column accessors never
                                         take the interface's names (`Category` gets GetCategoryColumn)
    columns                              the columns follow, one a line, in accessor order:

      <name> <kind> [= <default>] [attribute...]

    kinds: int (1), text (2), double (3), flag (4), datetime (5), date (6), time (7), int64 (8),
           uint (9), float (10)
    attributes:
      change=<Name>    the name under which the setter records and notifies a change (default: <name>)
      accessor=<Name>  Get<Name>/Set<Name> (default: the change name in PascalCase)
      untracked        the setter only stores the value: nothing is recorded, nobody is told
      notifyalways     the setter stores the value and tells the listeners every time, changed or not:
                       nothing is compared or recorded
      property         a typed accessor pair that is not a column (not listed, filled, copied or stored)
      place=<n>        the column's place (1..n) in the column list when it differs from accessor order
      notnull          NOT NULL in the CREATE statements
      sql=<TYPE>       the SQL type in both CREATE statements (quote it when it holds a blank)
      maxlength=<n>    a text column holds at most n bytes: the setter and the fill cut longer texts
      filldefault      a fill with an empty value gives the column's default instead of 0 or ""

Every layer guards its columns with a column lock of its own: rows are shared between threads, and the
stores change cached rows in place. Getters copy the value under it; setters store under it and tell
listeners after releasing it. Entity classes reach it as ColumnLock() for members of their own.
"""

import argparse
import os
import re
import shlex
import sys

KINDS = {
    # name: (code, C++ type, kind constant, MariaDB type, SQLite type)
    'int': (1, 'int32_t', 'kColumnInt', 'INT', 'INTEGER'),
    'text': (2, 'std::string', 'kColumnText', 'TEXT', 'TEXT'),
    'double': (3, 'double', 'kColumnDouble', 'DOUBLE', 'REAL'),
    'flag': (4, 'int32_t', 'kColumnBool', 'INT', 'INTEGER'),
    'datetime': (5, 'std::string', 'kColumnDateTime', 'DATETIME', 'TEXT'),
    'date': (6, 'std::string', 'kColumnDate', 'DATE', 'TEXT'),
    'time': (7, 'std::string', 'kColumnTime', 'TIME', 'TEXT'),
    'int64': (8, 'int64_t', 'kColumnInt64', 'BIGINT', 'INTEGER'),
    'uint': (9, 'uint32_t', 'kColumnUInt', 'INT UNSIGNED', 'INTEGER'),
    'float': (10, 'float', 'kColumnFloat', 'FLOAT', 'REAL'),
}
TEXT_KINDS = {'text', 'datetime', 'date', 'time'}
INT_RANGES = {
    'int': (-2**31, 2**31 - 1),
    'flag': (-2**31, 2**31 - 1),
    'uint': (0, 2**32 - 1),
    'int64': (-2**63, 2**63 - 1),
}
SETTERS = {
    'int32_t': 'SetProperty',
    'uint32_t': 'SetPropertyUInt',
    'int64_t': 'SetPropertyInt64',
    'float': 'SetPropertyFloat',
    'double': 'SetPropertyDouble',
    'std::string': 'SetPropertyString',
}
ACTIONS = {'nothing': 'kRelationNothing', 'delete': 'kRelationDelete', 'zero': 'kRelationSetZero'}
# Get<X>/Set<X> names the entity base uses already; a column accessor that would hide one gets the
# suffix "Column".
RESERVED = {
    'GetTableName', 'GetKeyColumnName', 'GetKey', 'SetKey', 'GetKey64', 'SetKey64',
    'GetCompositeKeyValue1', 'GetCompositeKeyValue2', 'GetRelations', 'GetColumnValues',
    'SetColumnValues', 'SetColumnTexts', 'GetStoreNumber', 'SetStoreNumber', 'GetOwner', 'SetOwner', 'GetOwnerAs',
    'GetDisplayText', 'GetInterface', 'GetOriginalValue', 'GetName', 'SetProperty', 'SetPropertyUInt',
    'SetPropertyInt64', 'SetPropertyFloat', 'SetPropertyDouble', 'SetPropertyString',
}
# The operations of ISettingEntity, reserved as well in a settings table.
SETTING_RESERVED = {
    'GetOwnerID', 'SetOwnerID', 'GetCategory', 'SetCategory', 'GetSettingKey', 'SetSettingKey',
    'GetSettingValue', 'SetSettingValue',
}


class DescriptionError(Exception):
    pass


class Column:
    def __init__(self, name, kind, line):
        self.name = name
        self.kind = kind
        self.line = line
        self.default = None
        self.change = name
        self.accessor = None
        self.tracked = True
        self.notify_always = False
        self.is_property = False
        self.place = None
        self.notnull = False
        self.sqltype = None
        self.maxlength = None
        self.filldefault = False

    @property
    def ctype(self):
        return KINDS[self.kind][1]

    @property
    def kind_constant(self):
        return KINDS[self.kind][2]

    @property
    def member(self):
        return self.accessor


class Table:
    def __init__(self, path):
        self.path = path
        self.stem = os.path.splitext(os.path.basename(path))[0]
        self.table = None
        self.cls = None
        self.key = None
        self.key_given = False
        self.auto = False
        self.cached = True
        self.local = False
        self.softdelete = None
        self.composite = None
        self.setting = None
        self.relations = []
        self.columns = []
        self.include_dir = None

    @property
    def layer(self):
        return self.cls + 'Base'

    @property
    def layer_stem(self):
        return self.stem + 'Base'

    def column(self, name):
        for c in self.columns:
            if c.name == name and not c.is_property:
                return c
        return None

    def listed(self):
        return sorted((c for c in self.columns if not c.is_property), key=lambda c: c.place)

    def properties(self):
        return [c for c in self.columns if c.is_property]


def fail(table, line, message):
    where = table.path + (':%d' % line if line else '')
    raise DescriptionError('%s: %s' % (where, message))


def yes_no(table, line, word):
    if word not in ('yes', 'no'):
        fail(table, line, 'expected yes or no, found "%s"' % word)
    return word == 'yes'


def pascal(name):
    parts = [p for p in re.split(r'[^A-Za-z0-9]+', name) if p]
    text = ''.join(p[0].upper() + p[1:] for p in parts)
    if not text or text[0].isdigit():
        text = 'Column' + text
    return text


def parse_default(table, col, text):
    if col.kind in TEXT_KINDS:
        return text
    if col.kind in INT_RANGES:
        if not re.fullmatch(r'-?[0-9]+', text):
            fail(table, col.line, 'default "%s" of %s is not a whole number' % (text, col.name))
        value = int(text)
        low, high = INT_RANGES[col.kind]
        if not low <= value <= high:
            fail(table, col.line, 'default %s of %s is out of range' % (text, col.name))
        return value
    try:
        value = float(text)
    except ValueError:
        fail(table, col.line, 'default "%s" of %s is not a number' % (text, col.name))
    if value != value or value in (float('inf'), float('-inf')):
        fail(table, col.line, 'default of %s must be a finite number' % col.name)
    return value


def parse_column(table, tokens, line):
    if len(tokens) < 2:
        fail(table, line, 'a column needs a name and a kind')
    name, kind = tokens[0], tokens[1]
    if kind not in KINDS:
        fail(table, line, 'unknown kind "%s" (one of %s)' % (kind, ', '.join(KINDS)))
    col = Column(name, kind, line)
    rest = tokens[2:]
    if rest and rest[0] == '=':
        if len(rest) < 2:
            fail(table, line, 'a default is missing after "="')
        col.default = parse_default(table, col, rest[1])
        rest = rest[2:]
    for attr in rest:
        key, eq, value = attr.partition('=')
        if key == 'change' and eq and value:
            col.change = value
        elif key == 'accessor' and eq and value:
            if not re.fullmatch(r'[A-Za-z_][A-Za-z0-9_]*', value):
                fail(table, line, 'accessor "%s" is not a C++ name' % value)
            col.accessor = value
        elif key == 'untracked' and not eq:
            col.tracked = False
        elif key == 'notifyalways' and not eq:
            col.notify_always = True
        elif key == 'property' and not eq:
            col.is_property = True
        elif key == 'place' and eq and re.fullmatch(r'[0-9]+', value):
            col.place = int(value)
        elif key == 'notnull' and not eq:
            col.notnull = True
        elif key == 'sql' and eq and value:
            col.sqltype = value
        elif key == 'maxlength' and eq and re.fullmatch(r'[0-9]+', value) and int(value) > 0:
            col.maxlength = int(value)
        elif key == 'filldefault' and not eq:
            col.filldefault = True
        else:
            fail(table, line, 'unknown attribute "%s"' % attr)
    return col


def parse(path):
    table = Table(path)
    try:
        with open(path, encoding='utf-8') as f:
            lines = f.read().splitlines()
    except OSError as e:
        raise DescriptionError('%s: cannot read: %s' % (path, e.strerror))
    in_columns = False
    for number, raw in enumerate(lines, 1):
        try:
            tokens = shlex.split(raw, comments=True)
        except ValueError as e:
            fail(table, number, str(e))
        if not tokens:
            continue
        if in_columns:
            table.columns.append(parse_column(table, tokens, number))
            continue
        word, args = tokens[0], tokens[1:]
        if word == 'columns':
            if args:
                fail(table, number, '"columns" takes nothing; the columns follow on their own lines')
            in_columns = True
        elif word == 'table' and len(args) == 1:
            table.table = args[0]
        elif word == 'class' and len(args) == 1:
            table.cls = args[0]
        elif word == 'key' and len(args) in (1, 2):
            table.key_given = True
            table.key = None if args[0] == '-' else args[0]
            if len(args) == 2:
                if args[1] != 'auto':
                    fail(table, number, 'expected "auto" after the key column, found "%s"' % args[1])
                table.auto = True
        elif word == 'cached' and len(args) == 1:
            table.cached = yes_no(table, number, args[0])
        elif word == 'local' and len(args) == 1:
            table.local = yes_no(table, number, args[0])
        elif word == 'softdelete' and len(args) == 1:
            table.softdelete = args[0]
        elif word == 'composite' and len(args) == 2:
            table.composite = (args[0], args[1], number)
        elif word == 'setting' and len(args) == 4:
            table.setting = tuple(args) + (number,)
        elif word == 'relation' and len(args) == 3:
            if args[2] not in ACTIONS:
                fail(table, number, 'unknown relation action "%s" (nothing, delete or zero)' % args[2])
            table.relations.append((args[0], args[1], args[2]))
        else:
            fail(table, number, 'cannot read "%s"' % raw.strip())
    check(table)
    return table


def check(table):
    if not table.table:
        fail(table, 0, 'no "table" line')
    if not table.cls or not re.fullmatch(r'C[A-Za-z0-9_]+', table.cls):
        fail(table, 0, 'no "class" line with a class name beginning with C')
    if table.cls[1:] != table.stem:
        fail(table, 0, 'the file of class %s must be named %s.table' % (table.cls, table.cls[1:]))
    if not table.key_given:
        fail(table, 0, 'no "key" line (write "key -" for a table without a key column)')
    if not table.columns:
        fail(table, 0, 'no columns')
    seen_fill, seen_change, seen_accessor = {}, {}, {}
    reserved = RESERVED | (SETTING_RESERVED if table.setting is not None else set())
    for col in table.columns:
        if not col.is_property:
            fill = col.name.lower()
            if fill in seen_fill:
                fail(table, col.line, 'column %s has the fill key "%s" of line %d' % (col.name, fill, seen_fill[fill]))
            seen_fill[fill] = col.line
        if col.accessor is None:
            acc = pascal(col.change)
            if 'Get' + acc in reserved or 'Set' + acc in reserved:
                acc += 'Column'
            col.accessor = acc
        elif 'Get' + col.accessor in reserved or 'Set' + col.accessor in reserved:
            fail(table, col.line, 'accessor %s hides an operation of the entity base' % col.accessor)
        for seen, value, what in ((seen_change, col.change, 'change name'),
                                  (seen_accessor, col.accessor, 'accessor')):
            if value in seen:
                fail(table, col.line, '%s "%s" is used by line %d too' % (what, value, seen[value]))
            seen[value] = col.line
        if col.is_property:
            if col.place is not None:
                fail(table, col.line, 'a property has no place in the column list')
            if col.notnull or col.sqltype:
                fail(table, col.line, 'a property is not in the database')
            if col.filldefault:
                fail(table, col.line, 'a property is not filled')
        if col.notify_always and not col.tracked:
            fail(table, col.line, 'an untracked column tells nobody: notifyalways does not go with it')
        if col.maxlength is not None:
            if col.kind not in TEXT_KINDS:
                fail(table, col.line, 'maxlength applies to text columns only')
            if col.default is not None and len(col.default.encode('utf-8')) > col.maxlength:
                fail(table, col.line, 'the default of %s is longer than its maxlength' % col.name)
    # Places: given ones stay, the others fill the free places in accessor order.
    listed = [c for c in table.columns if not c.is_property]
    count = len(listed)
    taken = {}
    for col in listed:
        if col.place is not None:
            if not 1 <= col.place <= count:
                fail(table, col.line, 'place %d is outside 1..%d' % (col.place, count))
            if col.place in taken:
                fail(table, col.line, 'place %d is taken by line %d' % (col.place, taken[col.place]))
            taken[col.place] = col.line
    free = iter(p for p in range(1, count + 1) if p not in taken)
    for col in listed:
        if col.place is None:
            col.place = next(free)
    if table.key is not None:
        key = table.column(table.key)
        if key is None:
            fail(table, 0, 'the key column %s is not a column' % table.key)
        if key.kind not in ('int', 'int64'):
            fail(table, key.line, 'the key column must be int or int64')
    elif table.auto:
        fail(table, 0, 'a table without a key column cannot have a generated key')
    if table.softdelete is not None:
        col = table.column(table.softdelete)
        if col is None or col.kind not in ('flag', 'int'):
            fail(table, 0, 'the soft-delete column %s must be a flag or int column' % table.softdelete)
    if table.composite is not None:
        for name in table.composite[:2]:
            col = table.column(name)
            if col is None or col.kind not in ('int', 'int64', 'uint'):
                fail(table, table.composite[2], 'composite key column %s must be a number column' % name)
    if table.setting is not None:
        for name, kinds in zip(table.setting[:4], (('int',), ('int',), ('text',), ('text',))):
            col = table.column(name)
            if col is None or col.kind not in kinds:
                fail(table, table.setting[4], 'setting column %s must be a %s column' % (name, kinds[0]))


# ---- C++ text

def cpp_string(text):
    out = ['"']
    for ch in text:
        if ch in '\\"':
            out.append('\\' + ch)
        elif ch == '\n':
            out.append('\\n')
        elif ch == '\t':
            out.append('\\t')
        elif ord(ch) < 0x20:
            out.append('\\%03o' % ord(ch))
        else:
            out.append(ch)
    out.append('"')
    return ''.join(out)


def cpp_default(col):
    value = col.default
    if value is None:
        return None
    if col.kind in TEXT_KINDS:
        return cpp_string(value) if value else None
    if col.kind in ('int', 'flag'):
        return '(-2147483647 - 1)' if value == -2**31 else str(value)
    if col.kind == 'uint':
        return '%du' % value
    if col.kind == 'int64':
        return 'INT64_C(-9223372036854775807) - 1' if value == -2**63 else 'INT64_C(%d)' % value
    if col.kind == 'float':
        return repr(float(value)) + 'f'
    return repr(float(value))


def member_initializer(col):
    default = cpp_default(col)
    if default:
        return ' = ' + default
    return '' if col.ctype == 'std::string' else ' = 0'


def sql_default(col, dialect):
    if col.kind in TEXT_KINDS:
        if col.default is None:
            return "''" if col.kind == 'text' else 'NULL'
        text = col.default
        if dialect == 'mariadb':
            text = text.replace('\\', '\\\\')
        return "'" + text.replace("'", "''") + "'"
    if col.default is None:
        return '0'
    if col.kind in ('double', 'float'):
        return repr(float(col.default))
    return str(col.default)


def create_statement(table, dialect):
    q = (lambda n: '`%s`' % n) if dialect == 'mariadb' else (lambda n: '"%s"' % n)
    lines = []
    for col in table.listed():
        is_key = col.name == table.key
        if dialect == 'sqlite' and is_key and table.auto:
            sqltype = 'INTEGER'  # the only type SQLite numbers by itself
        elif col.sqltype:
            sqltype = col.sqltype
        elif dialect == 'mariadb':
            sqltype = KINDS[col.kind][3]
        elif is_key and not table.auto:
            sqltype = 'INT'  # INTEGER PRIMARY KEY would make SQLite assign keys itself
        else:
            sqltype = KINDS[col.kind][4]
        if is_key:
            if dialect == 'mariadb':
                line = '%s %s NOT NULL%s' % (q(col.name), sqltype, ' AUTO_INCREMENT' if table.auto else '')
            else:
                line = '%s %s NOT NULL PRIMARY KEY%s' % (q(col.name), sqltype, ' AUTOINCREMENT' if table.auto else '')
        else:
            # Key columns cannot be NULL; MariaDB would make them NOT NULL on its own, SQLite would not.
            notnull = col.notnull or (table.composite is not None and col.name in table.composite[:2])
            default = sql_default(col, dialect)
            line = '%s %s%s' % (q(col.name), sqltype, ' NOT NULL' if notnull else '')
            if not (notnull and default == 'NULL'):
                line += ' DEFAULT ' + default
        lines.append(line)
    if table.key is not None and dialect == 'mariadb':
        lines.append('PRIMARY KEY (%s)' % q(table.key))
    elif table.key is None and table.composite is not None:
        lines.append('PRIMARY KEY (%s, %s)' % (q(table.composite[0]), q(table.composite[1])))
    text = 'CREATE TABLE IF NOT EXISTS %s (\n  ' % q(table.table) + ',\n  '.join(lines) + '\n)'
    if dialect == 'mariadb':
        text += ' ENGINE=InnoDB DEFAULT CHARSET=utf8mb4'
    return text


def default_text(col):
    """The text that reads as the column's default (its member initializer)."""
    if col.default is None:
        return '' if col.kind in TEXT_KINDS else '0'
    if col.kind in TEXT_KINDS:
        return col.default
    if col.kind in ('double', 'float'):
        return repr(float(col.default))
    return str(col.default)


def setter_value(col):
    """The value a setter stores: cut to the column's maxlength."""
    if col.maxlength is None:
        return 'value'
    return 'value.substr(0, %d)' % col.maxlength


def overrides(table):
    """The layer's overrides of the entity base, as (signature with '@' before the name, body): declared in
    the header, defined in the source, so the many files that make table objects do not compile them. The
    first five are the class-level answers, then the key's, then (a settings table) ISettingEntity's nine."""
    out = [
        ('const std::string& @GetTableName() const', 'return TableName();'),
        ('const std::string& @GetKeyColumnName() const', 'return KeyColumnName();'),
        ('bool @IsAutoIncrementKey() const', 'return kAutoIncrementKey;'),
        ('bool @IsUncached() const', 'return kUncached;'),
        ('bool @IsLocalStatus() const', 'return kLocalStatus;'),
    ]
    if table.composite is not None:
        out.append(('bool @HasCompositeKey() const', 'return true;'))
    if table.key is not None:
        key = table.column(table.key)
        if key.kind == 'int64':
            out += [('int32_t @GetKey() const', 'return static_cast<int32_t>(Get%s());' % key.accessor),
                    ('void @SetKey(int32_t key)', 'Set%s(key);' % key.accessor),
                    ('bool @HasInt64Key() const', 'return true;'),
                    ('int64_t @GetKey64() const', 'return Get%s();' % key.accessor),
                    ('void @SetKey64(int64_t key)', 'Set%s(key);' % key.accessor)]
        else:
            out += [('int32_t @GetKey() const', 'return Get%s();' % key.accessor),
                    ('void @SetKey(int32_t key)', 'Set%s(key);' % key.accessor)]
    else:
        out += [('int32_t @GetKey() const', 'return m_entityKey;'),
                ('void @SetKey(int32_t key)', 'm_entityKey = key;')]
    if table.setting is not None:
        owner, category, key, value = (table.column(n) for n in table.setting[:4])
        out += [
            ('IEntityInterface* @GetInterface(std::string_view name)',
             'return name == ISettingEntity::kInterfaceName ? static_cast<ISettingEntity*>(this) : nullptr;'),
            ('int32_t @GetOwnerID() const', 'return Get%s();' % owner.accessor),
            ('void @SetOwnerID(int32_t id)', 'Set%s(id);' % owner.accessor),
            ('int32_t @GetCategory() const', 'return Get%s();' % category.accessor),
            ('void @SetCategory(int32_t category)', 'Set%s(category);' % category.accessor),
            ('std::string @GetSettingKey() const', 'return Get%s();' % key.accessor),
            ('void @SetSettingKey(const std::string& key)', 'Set%s(key);' % key.accessor),
            ('std::string @GetSettingValue() const', 'return Get%s();' % value.accessor),
            ('void @SetSettingValue(const std::string& value)', 'Set%s(value);' % value.accessor),
        ]
    return out


def header(table):
    out = []
    w = out.append
    w('// Generated by entitygen.py from %s.table: edit the description, not this file.' % table.stem)
    w('#pragma once')
    w('')
    w('#include "core/Lock.h"')
    w('#include "entity/DBEntity.h"')
    if table.setting is not None:
        w('#include "entity/SettingEntity.h"')
    w('')
    w('#include <cstdint>')
    w('#include <string>')
    w('#include <string_view>')
    w('#include <vector>')
    w('')
    w('template <class Columns>')
    w('class CColumnSlot;')
    w('')
    w('// Column layer of "%s".' % table.table)
    if table.setting is not None:
        w('class %s : public CDBEntity, public ISettingEntity {' % table.layer)
    else:
        w('class %s : public CDBEntity {' % table.layer)
    w('public:')
    w('    %s();' % table.layer)
    w('    %s(const %s& other);' % (table.layer, table.layer))
    w('    // Copies the columns only: the target keeps its listeners, owner, change record and properties.')
    w('    %s& operator=(const %s& other);' % (table.layer, table.layer))
    w('    ~%s() override;' % table.layer)
    w('')
    w('    // Class-level answers, usable without an object.')
    w('    static const std::string& TableName();')
    w('    static const std::string& KeyColumnName();')
    w('    static constexpr bool kAutoIncrementKey = %s;' % ('true' if table.auto else 'false'))
    w('    static constexpr bool kUncached = %s;' % ('false' if table.cached else 'true'))
    w('    static constexpr bool kLocalStatus = %s;' % ('true' if table.local else 'false'))
    w('    // The column that marks a row deleted; empty when rows are deleted for good.')
    w('    static constexpr const char* kSoftDeleteColumn = %s;' % cpp_string(table.softdelete or ''))
    w('    static const std::string& CreateStatement(SqlDialect dialect);')
    w('')
    virtuals = overrides(table)
    for signature, _ in virtuals[:5]:
        w('    %s override;' % signature.replace('@', ''))
    if table.composite is not None:
        w('    CColumnValue GetCompositeKeyValue1() const override;')
        w('    CColumnValue GetCompositeKeyValue2() const override;')
    if table.relations:
        w('    const std::vector<CRelationInfo>& GetRelations() const override;')
    if table.key is None:
        w('    // The key of a table without a key column: not a column, set by the entity class.')
    for signature, _ in virtuals[5:len(virtuals) - (9 if table.setting is not None else 0)]:
        w('    %s override;' % signature.replace('@', ''))
    w('    std::vector<CColumnValue> GetColumnValues() const override;')
    w('    void SetColumnValues(const CKeyValueData& record) override;')
    if table.listed():
        w('    bool SetColumnTexts(const std::string_view* texts, size_t count) override;')
    w('    bool CopyColumnValues(CDBEntity& target) const override;')
    if table.setting is not None:
        w('')
        w('    // The settings row: ISettingEntity through the column accessors, so changes are tracked.')
        for signature, _ in virtuals[len(virtuals) - 9:]:
            w('    %s override;' % signature.replace('@', ''))
    w('')
    w('    // Accessors, in declaration order.')
    for col in table.columns:
        member = ('m_' + col.member) if col.is_property else ('m_columns.' + col.member)
        notes = []
        if col.is_property:
            notes.append('not a column')
        if not col.tracked:
            notes.append('the setter records nothing and tells nobody')
        if col.notify_always:
            notes.append('the setter records nothing and tells the listeners every time')
        if col.maxlength is not None:
            notes.append('at most %d bytes' % col.maxlength)
        if notes:
            w('    // %s: %s.' % (col.accessor, '; '.join(notes)))
        w('    %s Get%s() const { CScopedLock lock(m_columnLock); return %s; }' % (col.ctype, col.accessor, member))
        param = 'const std::string& value' if col.ctype == 'std::string' else '%s value' % col.ctype
        if col.notify_always:
            body = '{ CScopedLock lock(m_columnLock); %s = %s; } NotifyPropertyChanged(%s);' % (
                member, setter_value(col), cpp_string(col.change))
        elif col.tracked:
            body = '%s(%s, %s, %s, &m_columnLock);' % (SETTERS[col.ctype], cpp_string(col.change), member,
                                                      setter_value(col))
        else:
            body = 'CScopedLock lock(m_columnLock); %s = %s;' % (member, setter_value(col))
        w('    void Set%s(%s) { %s }' % (col.accessor, param, body))
    w('')
    w('protected:')
    w('    // The column lock, for entity classes whose own members travel with the columns (it is re-entrant).')
    w('    CLock& ColumnLock() const { return m_columnLock; }')
    w('')
    w('private:')
    w('    struct Columns {')
    for col in table.listed():
        w('        %s %s%s;' % (col.ctype, col.member, member_initializer(col)))
    w('    };')
    w('    Columns LockedColumns() const;')
    if table.listed():
        w('    static const CColumnSlot<Columns>* ColumnSlots();')
    w('')
    w('    Columns m_columns;')
    for col in table.properties():
        w('    %s m_%s%s;' % (col.ctype, col.member, member_initializer(col)))
    if table.key is None:
        w('    int32_t m_entityKey = 0;')
    w('    mutable CLock m_columnLock;')
    w('};')
    return '\n'.join(out) + '\n'


def source(table, include_dir):
    L = table.layer
    out = []
    w = out.append
    w('// Generated by entitygen.py from %s.table: edit the description, not this file.' % table.stem)
    w('#include "%s/%s.h"' % (include_dir, table.layer_stem))
    w('')
    w('#include "entity/ColumnSlots.h"')
    w('')
    w('%s::%s() = default;' % (L, L))
    w('')
    w('%s::~%s() = default;' % (L, L))
    w('')
    for signature, body in overrides(table):
        w(signature.replace('@', L + '::'))
        w('{')
        w('    ' + body)
        w('}')
        w('')
    w('const std::string& %s::TableName()' % L)
    w('{')
    w('    static const std::string name = %s;' % cpp_string(table.table))
    w('    return name;')
    w('}')
    w('')
    w('const std::string& %s::KeyColumnName()' % L)
    w('{')
    w('    static const std::string name = %s;' % cpp_string(table.key or ''))
    w('    return name;')
    w('}')
    w('')
    w('const std::string& %s::CreateStatement(SqlDialect dialect)' % L)
    w('{')
    w('    static const std::string mariadb = %s;' % cpp_string(create_statement(table, 'mariadb')))
    w('    static const std::string sqlite = %s;' % cpp_string(create_statement(table, 'sqlite')))
    w('    return dialect == SqlDialect::MariaDB ? mariadb : sqlite;')
    w('}')
    w('')
    props = table.properties()
    w('%s::Columns %s::LockedColumns() const' % (L, L))
    w('{')
    w('    CScopedLock lock(m_columnLock);')
    w('    return m_columns;')
    w('}')
    w('')
    w('%s::%s(const %s& other) : CDBEntity(other), m_columns(other.LockedColumns())' % (L, L, L))
    w('{')
    if table.key is None:
        w('    m_entityKey = other.m_entityKey;')
    if props:
        w('    CScopedLock lock(other.m_columnLock);')
        for col in props:
            w('    m_%s = other.m_%s;' % (col.member, col.member))
    w('}')
    w('')
    w('%s& %s::operator=(const %s& other)' % (L, L, L))
    w('{')
    w('    if (this == &other) {')
    w('        return *this;')
    w('    }')
    w('    CDBEntity::operator=(other);')
    w('    // Take the source\'s columns first, so the two locks are never held together.')
    w('    Columns columns = other.LockedColumns();')
    w('    CScopedLock lock(m_columnLock);')
    w('    m_columns = std::move(columns);')
    if table.key is None:
        w('    m_entityKey = other.m_entityKey;')
    w('    return *this;')
    w('}')
    w('')
    if table.composite is not None:
        for index, name in enumerate(table.composite[:2], 1):
            col = table.column(name)
            w('CColumnValue %s::GetCompositeKeyValue%d() const' % (L, index))
            w('{')
            w('    return CColumnValue(%s, CColumnValue::ToText(Get%s()), %s);'
              % (cpp_string(col.name), col.accessor, col.kind_constant))
            w('}')
            w('')
    if table.relations:
        w('const std::vector<CRelationInfo>& %s::GetRelations() const' % L)
        w('{')
        w('    static const std::vector<CRelationInfo> relations = {')
        for child, column, action in table.relations:
            w('        {%s, %s, 0, %s},' % (cpp_string(child), cpp_string(column), ACTIONS[action]))
        w('    };')
        w('    return relations;')
        w('}')
        w('')
    listed = table.listed()
    # The class's column index: lower-case names at their places in GetColumnValues (fill keys are unique).
    places = {}
    for place, col in enumerate(listed):
        places[col.name.lower()] = place
    # The names in byte order (UTF-8, as a record's keys compare) with their places: the class's column index
    # and the by-name fill are made from them.
    matched = sorted(listed, key=lambda c: c.name.lower().encode('utf-8'))
    names, places_of = 'kColumnNamesOf' + L, 'kColumnPlacesOf' + L
    if listed:
        w('static constexpr std::string_view %s[] = {' % names)
        for col in matched:
            w('    %s,' % cpp_string(col.name.lower()))
        w('};')
        w('static constexpr uint16_t %s[] = {' % places_of)
        numbers = [str(places[col.name.lower()]) for col in matched]
        for first in range(0, len(numbers), 16):
            w('    %s,' % ', '.join(numbers[first:first + 16]))
        w('};')
        w('')
    w('// The column index of the class (entity/ColumnIndex.h), filed by the registration function.')
    w('const CKeyValueData::KeyIndex& ColumnIndexOf%s()' % L)
    w('{')
    if listed:
        w('    static const CKeyValueData::KeyIndex index = MakeColumnIndex(%s, %s, %d);' % (names, places_of, len(listed)))
    else:
        w('    static const CKeyValueData::KeyIndex index;')
    w('    return index;')
    w('}')
    w('')
    if not listed:
        w('std::vector<CColumnValue> %s::GetColumnValues() const' % L)
        w('{')
        w('    return {};')
        w('}')
        w('')
        w('void %s::SetColumnValues(const CKeyValueData& record)' % L)
        w('{')
        w('    static_cast<void>(record);')
        w('}')
        w('')
    else:
        # One slot per column in place order; the listing and both ways of filling a row walk them.
        w('const CColumnSlot<%s::Columns>* %s::ColumnSlots()' % (L, L))
        w('{')
        w('    static constexpr CColumnSlot<Columns> slots[] = {')
        for col in listed:
            extra = ''
            if col.maxlength is not None or col.filldefault:
                extra = ', %d' % (col.maxlength or 0)
            if col.filldefault:
                extra += ', ' + cpp_string(default_text(col))
            w('        {%s, %s, &Columns::%s%s},' % (cpp_string(col.name), col.kind_constant, col.member, extra))
        w('    };')
        w('    return slots;')
        w('}')
        w('')
        w('std::vector<CColumnValue> %s::GetColumnValues() const' % L)
        w('{')
        w('    CScopedLock lock(m_columnLock);')
        w('    return ListColumnSlots(m_columns, ColumnSlots(), %d);' % len(listed))
        w('}')
        w('')
        w('void %s::SetColumnValues(const CKeyValueData& record)' % L)
        w('{')
        w('    CScopedLock lock(m_columnLock);')
        w('    FillColumnSlots(m_columns, ColumnSlots(), %d, ColumnIndexOf%s(), %s, %s, record);'
          % (len(listed), L, names, places_of))
        w('}')
        w('')
        w('bool %s::SetColumnTexts(const std::string_view* texts, size_t count)' % L)
        w('{')
        w('    if (count < %d) {' % len(listed))
        w('        return false;')
        w('    }')
        w('    CScopedLock lock(m_columnLock);')
        w('    FillColumnSlotsByPlace(m_columns, ColumnSlots(), %d, texts);' % len(listed))
        w('    return true;')
        w('}')
        w('')
    w('bool %s::CopyColumnValues(CDBEntity& target) const' % L)
    w('{')
    w('    auto* other = dynamic_cast<%s*>(&target);' % L)
    w('    if (other == nullptr) {')
    w('        return false;')
    w('    }')
    w('    *other = *this;')
    w('    return true;')
    w('}')
    return '\n'.join(out) + '\n'


def registry_header(function, tables):
    return ('// Generated by entitygen.py: edit the table descriptions, not this file.\n'
            '#pragma once\n\n'
            '// Files the table classes %s with the entity factory. Call it once at start-up.\n'
            'void %s();\n') % (', '.join(t.cls for t in tables), function)


def registry_source(function, tables, include_dir):
    out = ['// Generated by entitygen.py: edit the table descriptions, not this file.',
           '#include "%s/%s.h"' % (include_dir, function), '', '#include "entity/ColumnIndex.h"',
           '#include "entity/EntityFactory.h"']
    for t in tables:
        out.append('#include "%s/%s.h"' % (t.include_dir or include_dir, t.stem))
    out += ['', '#include <memory>', '', '// The column indexes, defined beside each column layer.']
    for t in tables:
        out.append('const CKeyValueData::KeyIndex& ColumnIndexOf%s();' % t.layer)
    out += ['', 'void %s()' % function, '{']
    for t in tables:
        out.append('    RegisterEntity(%s::TableName(), []() -> EntityPtr { return std::make_shared<%s>(); });'
                   % (t.layer, t.cls))
        out.append('    RegisterColumnIndex(%s::TableName(), ColumnIndexOf%s());' % (t.layer, t.layer))
    out.append('}')
    return '\n'.join(out) + '\n'


def write_if_changed(path, text):
    try:
        with open(path, encoding='utf-8') as f:
            if f.read() == text:
                return
    except OSError:
        pass
    tmp = path + '.tmp'
    with open(tmp, 'w', encoding='utf-8', newline='\n') as f:
        f.write(text)
    os.replace(tmp, path)


def main(argv):
    parser = argparse.ArgumentParser(description='Generates table entity column layers.')
    sub = parser.add_subparsers(dest='command', required=True)
    t = sub.add_parser('table')
    t.add_argument('--out-dir', required=True)
    t.add_argument('--include-dir', required=True)
    t.add_argument('description')
    r = sub.add_parser('registry')
    r.add_argument('--out-dir', required=True)
    r.add_argument('--include-dir', required=True)
    r.add_argument('--function', required=True)
    r.add_argument('--sql-name', required=True)
    r.add_argument('--source-dir')
    r.add_argument('--source-root')
    r.add_argument('descriptions', nargs='+')
    args = parser.parse_args(argv)
    try:
        os.makedirs(args.out_dir, exist_ok=True)
        if args.command == 'table':
            table = parse(args.description)
            write_if_changed(os.path.join(args.out_dir, table.layer_stem + '.h'), header(table))
            write_if_changed(os.path.join(args.out_dir, table.layer_stem + '.cpp'), source(table, args.include_dir))
            return 0
        if not re.fullmatch(r'[A-Za-z_][A-Za-z0-9_]*', args.function):
            raise DescriptionError('registration function "%s" is not a C++ name' % args.function)
        tables = [parse(p) for p in args.descriptions]
        names = {}
        for table in tables:
            if table.table in names:
                raise DescriptionError('%s: table %s is described in %s too'
                                       % (table.path, table.table, names[table.table]))
            names[table.table] = table.path
            folder = os.path.dirname(os.path.abspath(table.path))
            if args.source_root:
                relative = os.path.relpath(folder, os.path.abspath(args.source_root))
                if relative == os.curdir or relative.startswith(os.pardir):
                    raise DescriptionError('%s: the description does not lie in a folder under %s'
                                           % (table.path, args.source_root))
                table.include_dir = relative.replace(os.sep, '/')
            beside = folder if args.source_root else args.source_dir
            if beside and not os.path.exists(os.path.join(beside, table.stem + '.h')):
                raise DescriptionError('%s: the entity class %s needs its header %s.h beside the description'
                                       % (table.path, table.cls, table.stem))
        write_if_changed(os.path.join(args.out_dir, args.function + '.h'), registry_header(args.function, tables))
        write_if_changed(os.path.join(args.out_dir, args.function + '.cpp'),
                         registry_source(args.function, tables, args.include_dir))
        for dialect in ('mariadb', 'sqlite'):
            # No database holds a local status table.
            script = '\n\n'.join(create_statement(t, dialect) + ';' for t in tables if not t.local) + '\n'
            write_if_changed(os.path.join(args.out_dir, '%s.%s.sql' % (args.sql_name, dialect)), script)
        return 0
    except DescriptionError as e:
        print('entitygen: error: %s' % e, file=sys.stderr)
        return 1


if __name__ == '__main__':
    sys.exit(main(sys.argv[1:]))
