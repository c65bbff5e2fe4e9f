import { memo, useState } from "react";
import { Info, TriangleAlert } from "lucide-react";
import type { KeyValueRow } from "../../shared/records/rows";
import { Tooltip } from "../../shared/ui/Tooltip";
import { COMMON_HEADER_NAMES, type HiddenHeader } from "../../request/requestSpec";
import { KeyValueTable } from "./KeyValueTable";

const SOURCE_NOTES: Record<HiddenHeader["source"], string> = {
  computed: "Calculated when the request is sent.",
  auth: "From the Authorization tab.",
  auto: "Added automatically. Override by adding the header yourself.",
};

export interface HeadersSectionProps {
  headers: readonly KeyValueRow[];
  onChange: (headers: KeyValueRow[]) => void;
  hidden: readonly HiddenHeader[];
  warnings: readonly string[];
  readOnly?: boolean;
}

export const HeadersSection = memo(function HeadersSection({ headers, onChange, hidden, warnings, readOnly = false }: HeadersSectionProps) {
  const [open, setOpen] = useState(false);
  const toggle = (
    <button type="button" className="vl-link-button" data-testid="headers-hidden-toggle" onClick={() => setOpen(!open)} aria-expanded={open}>
      {open ? "Hide auto-generated headers" : `${hidden.length} hidden`}
    </button>
  );
  const hiddenTable = open && (
    <table className="vl-kv-table vl-hidden-headers" data-testid="headers-hidden">
      <tbody>
        {hidden.map((header) => (
          <tr key={header.name} data-testid={`headers-hidden-${header.name.toLowerCase()}`}>
            <td className="vl-kv-check">
              <Tooltip content={SOURCE_NOTES[header.source]}>
                <button type="button" className="vl-info-mark" aria-label="About this header">
                  <Info size={13} />
                </button>
              </Tooltip>
            </td>
            <td className="vl-kv-key">{header.name}</td>
            <td className="vl-kv-value" title={header.value}>
              {header.value}
            </td>
          </tr>
        ))}
      </tbody>
    </table>
  );
  return (
    <div className="vl-headers-section">
      {warnings.map((warning) => (
        <div key={warning} className="vl-warning-line" data-testid="request-warning">
          <TriangleAlert size={14} aria-hidden /> {warning}
        </div>
      ))}
      <KeyValueTable
        rows={headers}
        onChange={onChange}
        testIdPrefix="headers"
        keySuggestions={COMMON_HEADER_NAMES}
        variableValues
        bulkEdit
        readOnly={readOnly}
        toolbarStart={toggle}
        aboveRows={hiddenTable}
      />
    </div>
  );
});
