import { useState } from "react";
import { Banner } from "../../shared/ui/Banner";
import { Tabs } from "../../shared/ui/Tabs";
import { cx } from "../../shared/ui/classNames";
import type { TestResult } from "../../request/scriptRun";
import type { ScriptRunError } from "../send/responseStore";

type Filter = "all" | "passed" | "failed";

export function TestResultsView({ tests, error }: { tests: readonly TestResult[]; error?: ScriptRunError | undefined }) {
  const [filter, setFilter] = useState<Filter>("all");
  const shown = tests.map((test, index) => ({ test, index })).filter(({ test }) => filter === "all" || test.passed === (filter === "passed"));
  return (
    <div className="vl-test-results">
      {error?.phase === "post" && (
        <Banner tone="danger" title="Error in post-response script" testId="post-script-error">
          {error.scriptName}: {error.message}
        </Banner>
      )}
      <Tabs
        value={filter}
        onChange={setFilter}
        ariaLabel="Filter tests"
        className="vl-test-filter"
        items={(["all", "passed", "failed"] as const).map((value) => ({
          value,
          label: value === "all" ? "All" : value === "passed" ? "Passed" : "Failed",
          testId: `tests-filter-${value}`,
        }))}
      />
      {tests.length === 0 ? (
        <p className="vl-test-none">No tests ran. Add them in the request's Scripts tab with vl.test().</p>
      ) : (
        <ul className="vl-test-list">
          {shown.map(({ test, index }) => (
            <li key={index} className="vl-test-row" data-testid={`test-result-${index}`} data-passed={test.passed}>
              <span className={cx("vl-test-badge", test.passed ? "vl-test-pass" : "vl-test-fail")}>{test.passed ? "PASS" : "FAIL"}</span>
              <span className="vl-test-name">{test.name}</span>
              {!test.passed && test.error && <span className="vl-test-error">{test.error}</span>}
            </li>
          ))}
        </ul>
      )}
    </div>
  );
}
