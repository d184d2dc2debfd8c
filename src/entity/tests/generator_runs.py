#!/usr/bin/env python3
"""Runs the table generator's command line several times in one interpreter.

Usage: generator_runs.py ENTITYGEN ARGUMENT_FILE...

Each argument file holds the arguments of one run, one a line. For each run, in order, prints a line
"run STATUS LENGTH" and then LENGTH bytes: what the run wrote to its standard output and error. STATUS is
the exit status the generator's own command would have had. Starting the interpreter once instead of once
per run is most of the time a table of runs takes.
"""

import contextlib
import importlib.util
import io
import sys
import traceback


def load_generator(path):
    spec = importlib.util.spec_from_file_location('entitygen_under_test', path)
    module = importlib.util.module_from_spec(spec)
    spec.loader.exec_module(module)
    return module


def run_once(generator, argv):
    output = io.StringIO()
    with contextlib.redirect_stdout(output), contextlib.redirect_stderr(output):
        try:
            status = generator.main(argv)
        except SystemExit as e:  # argparse's refusals
            status = e.code if isinstance(e.code, int) else (0 if e.code is None else 1)
            if e.code is not None and not isinstance(e.code, int):
                print(e.code, file=sys.stderr)
        except Exception:  # what the interpreter would print and exit 1 for
            traceback.print_exc()
            status = 1
    return (status or 0), output.getvalue().encode('utf-8')


def main(args):
    generator = load_generator(args[0])
    sys.argv[0] = args[0]  # argparse names the program after it, as the command does
    out = sys.stdout.buffer
    for argument_file in args[1:]:
        with open(argument_file, encoding='utf-8') as f:
            argv = f.read().split('\n')
        if argv and argv[-1] == '':
            argv.pop()
        status, text = run_once(generator, argv)
        out.write(b'run %d %d\n' % (status, len(text)))
        out.write(text)
    out.flush()
    return 0


if __name__ == '__main__':
    sys.exit(main(sys.argv[1:]))
