// What the configs page browses by: the search text and its debounced query,
// the page number, the sort and the tag. Kept while the window lives; a new
// query, sort or tag starts again at the first page.

import { useEffect, useState } from "react";
import type { ConfigSort } from "../../service/types";
import { SEARCH_DEBOUNCE_MS } from "./config-rules";

export interface Browse {
  search: string;
  query: string;
  page: number;
  sort: ConfigSort;
  tag: string;
  setSearch(text: string): void;
  setPage(page: number): void;
  setSort(sort: ConfigSort): void;
  setTag(tag: string): void;
}

export function useBrowse(): Browse {
  const [search, setSearch] = useState("");
  const [query, setQuery] = useState("");
  const [page, setPage] = useState(0);
  const [sort, setSortValue] = useState<ConfigSort>("newest");
  const [tag, setTagValue] = useState("");

  useEffect(() => {
    const timer = setTimeout(() => {
      const trimmed = search.trim();
      if (trimmed === query) return;
      setQuery(trimmed);
      setPage(0);
    }, SEARCH_DEBOUNCE_MS);
    return () => clearTimeout(timer);
  }, [search, query]);

  return {
    search,
    query,
    page,
    sort,
    tag,
    setSearch,
    setPage,
    setSort(next) {
      setSortValue(next);
      setPage(0);
    },
    setTag(next) {
      setTagValue(next);
      setPage(0);
    },
  };
}
