#!/usr/bin/env python3
"""Checks that the calls whose failure must not vanish cannot be ignored: for
each call of the table, a line that drops its result is refused by the
compiler ("ignoring return value"), and the same line with the result used
compiles. Usage: check-nodiscard.py <c++ compiler> <source root>.
Prints each call that can be ignored and exits 1; exits 0 when all are refused."""
import os
import subprocess
import sys
import tempfile

INCLUDES = ['korvell/korvelld', 'korvell/libkvl', 'platform/libixo', 'platform/libvos']
# (header, the object's type, the call on it)
CALLS = [
    ('engine/ZOR_KvlUserChange.h', 'ZOR_KvlUserChange', 'Save(1)'),
    ('server/ZOR_KorvellCtrl.h', 'ZOR_KorvellCtrl', 'SaveUserConfig()'),
    ('model/ZOR_KvlMonitorList.h', 'ZOR_KvlMonitorList', 'AddMonitor("m", 0, nullptr)'),
    ('model/ZOR_KvlMonitorList.h', 'ZOR_KvlMonitorList', 'AddMonitor(nullptr, nullptr)'),
    ('model/ZOR_KvlMonitorList.h', 'ZOR_KvlMonitorList', 'DeleteMonitor("m")'),
    ('model/ZOR_KvlMonitorList.h', 'ZOR_KvlMonitorList', 'DeleteMonitor(1u)'),
    ('model/ZOR_KvlMonitorList.h', 'ZOR_KvlMonitorList', 'AddDefaultMonitors(nullptr)'),
    ('model/ZOR_KvlActionList.h', 'ZOR_KvlActionList', 'AddAction(static_cast<ZOR_KvlAction**>(nullptr))'),
    ('model/ZOR_KvlActionList.h', 'ZOR_KvlActionList', 'AddAction(static_cast<ZOR_KvlAction*>(nullptr))'),
    ('model/ZOR_KvlActionList.h', 'ZOR_KvlActionList', 'DeleteAction(1u)'),
    ('model/ZOR_KvlPeriodicJobs.h', 'ZOR_KvlPeriodicJobs', 'AddJob("j", nullptr)'),
    ('model/ZOR_KvlPeriodicJobs.h', 'ZOR_KvlPeriodicJobs', 'DeleteJob("j")'),
    ('model/ZOR_KvlPeriodicJobs.h', 'ZOR_KvlPeriodicJobs', 'DeleteJob(1u)'),
]


def compile_line(compiler, root, header, body):
    text = '#include "%s"\nint Use(%s* o) {\n    %s;\n    return 0;\n}\n' % (header, body[0], body[1])
    with tempfile.NamedTemporaryFile('w', suffix='.cpp', delete=False) as f:
        f.write(text)
        name = f.name
    try:
        args = [compiler, '-std=c++20', '-fsyntax-only', '-Werror=unused-result', name]
        args[1:1] = ['-I' + os.path.join(root, d) for d in INCLUDES]
        run = subprocess.run(args, capture_output=True, text=True)
        return run.returncode, run.stderr
    finally:
        os.unlink(name)


def main():
    compiler, root = sys.argv[1], sys.argv[2]
    broken = 0
    for header, type_name, call in CALLS:
        used, err = compile_line(compiler, root, header, (type_name, 'if (o->%s) return 1' % call))
        if used != 0:
            print('%s::%s: the call itself does not compile:\n%s' % (type_name, call, err))
            broken += 1
            continue
        dropped, err = compile_line(compiler, root, header, (type_name, 'o->%s' % call))
        if dropped == 0 or 'ignoring return value' not in err:
            print('%s::%s: its result can be ignored' % (type_name, call))
            broken += 1
    return 1 if broken else 0


if __name__ == '__main__':
    sys.exit(main())
