#!/usr/bin/env python3
# Writes the built-in parameter-definition sets under res/config/ of the repository.
import copy
import json
import os
import sys

sys.path.insert(0, os.path.dirname(__file__))
import defs
import info

ROOT = sys.argv[1] if len(sys.argv) > 1 else os.path.join(os.path.dirname(os.path.abspath(__file__)), '..', '..', 'res', 'config')


def fmt_double(v):
    s = '%g' % v
    if s == '-0':
        s = '0'
    return s


def esc(t):
    return t.replace('&', '&amp;').replace('<', '&lt;').replace('>', '&gt;')


def cdefine(prefix, name):
    return prefix + name.replace('.', '_').replace('__', '_').upper()


class PSet:
    def __init__(self):
        self.params = {}
        self.order = []
        self.ser = []
        self.grouping = []  # [name, [[subname, [entries]]]]

    def copy(self):
        return copy.deepcopy(self)


def build(table, cprefix):
    ps = PSet()
    group = None
    sub = None
    grouped = True
    for item in table:
        if isinstance(item, tuple):
            kind, val = item
            if kind == 'G':
                group = [val, []]
                ps.grouping.append(group)
            elif kind == 'SG':
                sub = [val, []]
                group[1].append(sub)
            elif kind == 'SEP':
                sub[1].append('::sep::' + val)
            elif kind == 'UNGROUPED':
                grouped = False
            continue
        p = dict(item)
        name = p['name']
        assert name not in ps.params, name
        if p['ser']:
            p['cDefine'] = cdefine(cprefix, name)
        else:
            p['cDefine'] = ''
        ps.params[name] = p
        ps.order.append(name)
        if p['ser']:
            ps.ser.append(name)
        if grouped:
            sub[1].append(name)
    return ps


def info_set(versions, extra=()):
    ps = PSet()
    fwv = defs.e('fw_version', 'Firmware Versions',
                 'Firmware versions that these definitions serve.', 0, versions)
    fwv['cDefine'] = ''
    ps.params['fw_version'] = fwv
    ps.order.append('fw_version')
    for name, typ, ln, desc, sval in list(info.INFO) + list(extra):
        if typ == 3:
            p = defs.s(name, ln, desc, sval, 0)
        else:
            p = defs.none(name, ln, desc)
        p['cDefine'] = ''
        assert name not in ps.params
        ps.params[name] = p
        ps.order.append(name)
    return ps


def notes_set(notes):
    ps = PSet()
    for name, typ, ln, desc, sval in notes:
        p = defs.none(name, ln, desc)
        p['cDefine'] = ''
        ps.params[name] = p
        ps.order.append(name)
    return ps


FIELDS_COMMON = ['longName', 'type', 'transmittable', 'description', 'cDefine']
FIELDS = {
    1: ['editorDecimalsDouble', 'editorScale', 'editAsPercentage', 'maxDouble', 'minDouble',
        'showDisplay', 'stepDouble', 'valDouble', 'vTxDoubleScale', 'suffix', 'vTx'],
    2: ['editorScale', 'editAsPercentage', 'maxInt', 'minInt', 'showDisplay', 'stepInt',
        'valInt', 'suffix', 'vTx'],
    3: ['valString', 'maxLen'],
    4: ['valInt', 'enumNames'],
    5: ['valInt'],
    6: ['valInt', 'enumNames'],
    0: [],
}
DOUBLE_FIELDS = {'editorScale', 'maxDouble', 'minDouble', 'stepDouble', 'valDouble',
                 'vTxDoubleScale'}
FLAG_FIELDS = {'transmittable', 'editAsPercentage', 'showDisplay'}


def field_text(key, val):
    if key in DOUBLE_FIELDS:
        return fmt_double(float(val))
    if key in FLAG_FIELDS:
        return '1' if val else '0'
    if isinstance(val, int):
        return str(val)
    return esc(val)


def elem(out, level, name, text):
    ind = '    ' * level
    if text == '':
        out.append('%s<%s/>' % (ind, name))
    else:
        out.append('%s<%s>%s</%s>' % (ind, name, text, name))


def write_xml(ps, path, with_grouping=True):
    out = ['<?xml version="1.0" encoding="UTF-8"?>', '<ConfigParams>', '    <Params>']
    for name in ps.order:
        p = ps.params[name]
        out.append('        <%s>' % name)
        for key in FIELDS_COMMON + FIELDS[p['type']]:
            if key == 'enumNames':
                for n in p['enumNames']:
                    elem(out, 3, 'enumNames', esc(n))
                continue
            elem(out, 3, key, field_text(key, p[key]))
        out.append('        </%s>' % name)
    out.append('    </Params>')
    if ps.ser:
        out.append('    <SerOrder>')
        for n in ps.ser:
            elem(out, 2, 'ser', n)
        out.append('    </SerOrder>')
    else:
        out.append('    <SerOrder/>')
    if with_grouping:
        if ps.grouping:
            out.append('    <Grouping>')
            for gname, subs in ps.grouping:
                out.append('        <group>')
                elem(out, 3, 'groupName', esc(gname))
                for sname, entries in subs:
                    out.append('            <subgroup>')
                    elem(out, 4, 'subgroupName', esc(sname))
                    if entries:
                        out.append('                <subgroupParams>')
                        for en in entries:
                            elem(out, 5, 'param', esc(en))
                        out.append('                </subgroupParams>')
                    else:
                        out.append('                <subgroupParams/>')
                    out.append('            </subgroup>')
                out.append('        </group>')
            out.append('    </Grouping>')
        else:
            out.append('    <Grouping/>')
    out.append('</ConfigParams>')
    os.makedirs(os.path.dirname(path), exist_ok=True)
    with open(path, 'w', encoding='utf-8', newline='\n') as f:
        f.write('\n'.join(out) + '\n')


def crc32c(data):
    if not data:
        return 0
    crc = 0xFFFFFFFF
    for byte in data:
        crc ^= byte
        for _ in range(8):
            crc = (crc >> 1) ^ 0x82F63B78 if crc & 1 else crc >> 1
    return crc ^ 0xFFFFFFFF


def signature(ps):
    text = ''
    for name in ps.ser:
        text += name
        p = ps.params.get(name)
        if p is None:
            continue
        text += str(p['type']) + str(p.get('vTx', 0))
        for n in p.get('enumNames', []):
            text += n
    return crc32c(text.encode('utf-8'))


# Grouping helpers -------------------------------------------------------------------------

def rename(ps, old, new):
    p = ps.params.pop(old)
    p['name'] = new
    if p['cDefine']:
        prefix = p['cDefine'].split('_', 1)[0] + '_'
        p['cDefine'] = cdefine(prefix, new)
    ps.params[new] = p
    ps.order = [new if n == old else n for n in ps.order]
    ps.ser = [new if n == old else n for n in ps.ser]
    for _, subs in ps.grouping:
        for sub in subs:
            sub[1] = [new if n == old else n for n in sub[1]]


def remove(ps, name):
    del ps.params[name]
    ps.order.remove(name)
    if name in ps.ser:
        ps.ser.remove(name)
    for _, subs in ps.grouping:
        for sub in subs:
            sub[1] = [n for n in sub[1] if n != name]


def replace(ps, name, newdef):
    old = ps.params[name]
    newdef = dict(newdef)
    newdef['cDefine'] = old['cDefine']
    ps.params[name] = newdef


def main():
    sets = {}

    mc = build(defs.MC, 'MCCONF_')
    app = build(defs.APP, 'APPCONF_')
    sets['fernwick'] = (mc, app, info_set(['7.01', '7.00']))

    # 6.06: foc_f_zv still had its old name, the MOSFET start temperature was a scaled
    # double, and there was no redundant throttle check.
    mc606 = mc.copy()
    app606 = app.copy()
    rename(mc606, 'foc_f_zv', 'foc_f_sw')
    mc606.params['foc_f_sw']['longName'] = 'Switching Frequency'
    replace(mc606, 'l_temp_fet_start', defs.d(
        'l_temp_fet_start', 'MOSFET Temp Cutoff Start',
        'MOSFET temperature at which the motor current starts to be reduced.',
        85.0, -40.0, 150.0, 1.0, 1, 7, 10.0, ' °C'))
    remove(app606, 'app_adc_conf.redundant_throttle_diff')
    sets['6.06'] = (mc606, app606, info_set(['6.06']))

    # 5.03: CAN status messages in their old single-rate form (an enum of the status sets
    # and a rate), the PPM direction-change ERPM as an integer; the general-purpose drive
    # still had a motor type and a group of its own.
    mc503 = mc.copy()
    app503 = app.copy()
    mc503.params['motor_type']['enumNames'] = ['BLDC', 'DC', 'FOC', 'GPD']
    for gname, subs in mc503.grouping:
        if gname == 'General':
            for sub in subs:
                sub[1] = [n for n in sub[1] if n != 'gpd_buffer_notify_left']
    idx = [g[0] for g in mc503.grouping].index('Additional Info')
    mc503.grouping.insert(idx, ['GPD', [['General', ['gpd_buffer_notify_left']]]])
    rename(app503, 'can_status_rate_1', 'send_can_status_rate_hz')
    app503.params['send_can_status_rate_hz']['longName'] = 'CAN Status Rate'
    rename(app503, 'can_status_msgs_r1', 'send_can_status')
    replace(app503, 'send_can_status', defs.e(
        'send_can_status', 'Send CAN Status', 'Status messages sent on the CAN bus.', 1,
        ['CAN_STATUS_DISABLED', 'CAN_STATUS_1', 'CAN_STATUS_1_2', 'CAN_STATUS_1_2_3',
         'CAN_STATUS_1_2_3_4', 'CAN_STATUS_1_2_3_4_5']))
    remove(app503, 'can_status_msgs_r2')
    remove(app503, 'can_status_rate_2')
    replace(app503, 'app_ppm_conf.max_erpm_for_dir', defs.i(
        'app_ppm_conf.max_erpm_for_dir', 'Max ERPM for Direction Change',
        'Highest speed at which the direction may change.', 4000, 0, 500000, 100, 6, ' ERPM'))
    sets['5.03'] = (mc503, app503, info_set(['5.03'], [info.KNOWN_ISSUE_503]))

    # Archived layout of the tool's own firmware before gesture cruise control.
    mcsig = mc.copy()
    appsig = app.copy()
    remove(appsig, 'app_adc_conf.cc_gesture')
    remove(appsig, 'app_adc_conf.cc_exit')
    signame = 'sig-%d-%d' % (signature(mcsig), signature(appsig))
    sets[signame] = (mcsig, appsig, info_set(['7.00']))

    report = {}
    for dname, (m, a, inf) in sets.items():
        write_xml(m, os.path.join(ROOT, dname, 'parameters_mcconf.xml'))
        write_xml(a, os.path.join(ROOT, dname, 'parameters_appconf.xml'))
        write_xml(inf, os.path.join(ROOT, dname, 'info.xml'), with_grouping=False)
        report[dname] = {'mc_sig': signature(m), 'app_sig': signature(a),
                         'mc_params': len(m.order), 'app_params': len(a.order),
                         'mc_ser': len(m.ser), 'app_ser': len(a.ser),
                         'info_params': len(inf.order)}
    write_xml(notes_set(info.FW_NOTES), os.path.join(ROOT, 'fw.xml'), with_grouping=False)

    files = ['fw.xml']
    for dname in sets:
        for fn in ('parameters_mcconf.xml', 'parameters_appconf.xml', 'info.xml'):
            files.append(dname + '/' + fn)
    qrc = ['<!DOCTYPE RCC>', '<RCC version="1.0">', '    <qresource prefix="/res/config">']
    for f in files:
        qrc.append('        <file>%s</file>' % f)
    qrc += ['    </qresource>', '</RCC>']
    with open(os.path.join(ROOT, 'config.qrc'), 'w', encoding='utf-8', newline='\n') as f:
        f.write('\n'.join(qrc) + '\n')

    print(json.dumps(report, indent=1))


if __name__ == '__main__':
    main()
