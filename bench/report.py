"""Figures and tables: each cell is the median of the runs with their range."""
import statistics


class Cell:
    """What one player did in one column: numbers from its runs, or why it has none."""

    def __init__(self):
        self.values = []
        self.failure = None
        self.failures = 0

    def add(self, value):
        self.values.append(value)

    def fail(self, why):
        self.failure = self.failure or why
        self.failures += 1

    def text(self, fmt):
        if not self.values:
            return self.failure or "-"
        med = fmt(statistics.median(self.values))
        text = med if len(self.values) == 1 else f"{med} ({fmt(min(self.values))}-{fmt(max(self.values))})"
        # A run that failed among good ones must not vanish from the figure.
        return f"{text}; {self.failures} run(s): {self.failure}" if self.failures else text


def record(row, figures, failure):
    """One run's figures into a row of cells, or its failure into each."""
    for i, cell in enumerate(row):
        if failure:
            cell.fail(failure)
        elif figures[i] is not None:
            cell.add(figures[i])


def ms(v):
    return f"{v:.0f}" if abs(v) >= 10 else f"{v:.1f}"


def print_table(title, notes, columns, rows):
    """rows: [(name, [text per column])]."""
    print(f"\n== {title}")
    for note in notes:
        print(f"   {note}")
    widths = [max(len(c), *(len(r[1][i]) for r in rows)) for i, c in enumerate(columns)]
    name_width = max(len(r[0]) for r in rows)
    print("   " + " " * name_width + "".join(f"  {c:>{w}}" for c, w in zip(columns, widths)))
    for name, cells in rows:
        print("   " + f"{name:<{name_width}}" + "".join(f"  {c:>{w}}" for c, w in zip(cells, widths)))
