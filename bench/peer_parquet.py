"""Peer figures: pyarrow on the 10^7-row Parquet table. Open reads the schema;
loading one series reads its column with the timestamp column, as a series
has both; loading all reads the table."""
import sys

import pyarrow.parquet as pq

from peer import run


def path(data):
    return f"{data}/table.parquet"


if __name__ == "__main__":
    sys.exit(run({
        "parquet_1e7.open": (3, lambda data: len(pq.ParquetFile(path(data)).schema_arrow.names) == 6),
        "parquet_1e7.load_one": (3, lambda data: pq.read_table(path(data), columns=["t", "s0"]).num_rows == 10_000_000),
        "parquet_1e7.load_all": (3, lambda data: pq.read_table(path(data)).num_columns == 6),
        "parquet_1e7.load_all_batch": (3, lambda data: pq.read_table(path(data)).num_columns == 6),
    }))
