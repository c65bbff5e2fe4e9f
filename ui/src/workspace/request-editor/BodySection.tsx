import { memo, useCallback, useLayoutEffect, useMemo, useRef } from "react";
import { TriangleAlert } from "lucide-react";
import type { PayloadBody } from "../../shared/records/payloadBody";
import { RAW_LANGUAGES, type BodyMode, type RawLanguage } from "../../shared/records/enums";
import { Button } from "../../shared/ui/Button";
import { CodeEditor } from "../../shared/ui/CodeEditor";
import { Select } from "../../shared/ui/Select";
import { useToast } from "../../shared/ui/Toast";
import { cx } from "../../shared/ui/classNames";
import { useVariableContext } from "../../shared/ui/variables";
import { prettyJson, prettyXml } from "../../request/responseBody";
import { FILE_NOT_FOUND, FILE_NOT_PICKED_HERE, useBodyFileMarks, usePickFile, type BodyFileMarks } from "./files";
import { FormDataTable } from "./FormDataTable";
import { KeyValueTable } from "./KeyValueTable";

export const BODY_MODE_LABELS: Record<BodyMode, string> = {
  none: "none",
  formdata: "form-data",
  urlencoded: "x-www-form-urlencoded",
  raw: "raw",
  binary: "binary",
};
const MODE_ORDER: readonly BodyMode[] = ["none", "formdata", "urlencoded", "raw", "binary"];

export const RAW_LANGUAGE_LABELS: Record<RawLanguage, string> = {
  json: "JSON",
  text: "Text",
  xml: "XML",
  html: "HTML",
  javascript: "JavaScript",
};

export interface BodySectionProps {
  body: PayloadBody;
  onChange: (body: PayloadBody) => void;
  /** Names the radio group, so two open editors keep their own. */
  tabId: string;
  readOnly?: boolean;
  /** The preview's warnings about the body. */
  warnings?: readonly string[];
}

/** The file paths of the shown body that the host is asked about. */
export function bodyFilePaths(body: PayloadBody): string[] {
  if (body.mode === "binary") return body.binary.filePath !== null ? [body.binary.filePath] : [];
  if (body.mode !== "formdata") return [];
  return body.formdata.flatMap((row) => (row.kind === "file" && row.filePath !== null ? [row.filePath] : []));
}

const NO_WARNINGS: readonly string[] = [];

export const BodySection = memo(function BodySection({ body, onChange, tabId, readOnly = false, warnings = NO_WARNINGS }: BodySectionProps) {
  const paths = useMemo(() => bodyFilePaths(body), [body]);
  const files = useBodyFileMarks(tabId, paths);
  // A change applies to the body as last shown; `set` stays the same while it is typed in, so the
  // mode and language controls are not drawn again on every key.
  const shown = useRef(body);
  useLayoutEffect(() => {
    shown.current = body;
  });
  const set = useCallback((change: Partial<PayloadBody>) => onChange({ ...shown.current, ...change }), [onChange]);
  const currentRaw = useCallback(() => shown.current.raw, []);

  return (
    <div className="vl-body-section">
      <BodyModes mode={body.mode} language={body.rawLanguage} tabId={tabId} readOnly={readOnly} raw={currentRaw} set={set} />
      {warnings.map((warning) => (
        <div key={warning} className="vl-warning-line" data-testid="body-warning">
          <TriangleAlert size={14} aria-hidden /> {warning}
        </div>
      ))}
      <BodyContent body={body} set={set} readOnly={readOnly} files={files} />
    </div>
  );
});

interface BodyModesProps {
  mode: BodyMode;
  language: RawLanguage;
  tabId: string;
  readOnly: boolean;
  raw: () => string;
  set: (change: Partial<PayloadBody>) => void;
}

/**
 * The body type's radios and the raw tools: drawn again only when the mode or language changes. A
 * radio drawn again has its name and type set anew by React, which would make every key typed in
 * the body change the page outside the editor as well.
 */
const BodyModes = memo(function BodyModes({ mode: current, language, tabId, readOnly, raw, set }: BodyModesProps) {
  return (
    <div className="vl-body-modes" role="radiogroup" aria-label="Body type">
      {MODE_ORDER.map((mode) => (
        <label key={mode} className="vl-radio">
          <input
            type="radio"
            name={`body-${tabId}`}
            value={mode}
            checked={current === mode}
            disabled={readOnly}
            onChange={() => set({ mode })}
            data-testid={`body-mode-${mode}`}
          />
          {BODY_MODE_LABELS[mode]}
        </label>
      ))}
      {current === "raw" && <RawTools language={language} raw={raw} set={set} readOnly={readOnly} />}
    </div>
  );
});

const RAW_LANGUAGE_OPTIONS = RAW_LANGUAGES.map((value) => ({ value, label: RAW_LANGUAGE_LABELS[value], testId: `body-language-${value}` }));

interface RawToolsProps {
  language: RawLanguage;
  /** The raw text now (read when Beautify is pressed). */
  raw: () => string;
  set: (change: Partial<PayloadBody>) => void;
  readOnly: boolean;
}

const RawTools = memo(function RawTools({ language, raw, set, readOnly }: RawToolsProps) {
  const { toast } = useToast();
  const beautify = () => {
    const json = language === "json";
    const pretty = json ? prettyJson(raw()) : prettyXml(raw());
    if (pretty === undefined) toast(json ? "Body is not valid JSON" : "Body is not valid XML", "warning");
    else set({ raw: pretty });
  };
  return (
    <span className="vl-body-raw-tools">
      <Select<RawLanguage>
        value={language}
        onChange={(rawLanguage) => set({ rawLanguage })}
        options={RAW_LANGUAGE_OPTIONS}
        ariaLabel="Raw body language"
        testId="body-raw-language"
        disabled={readOnly}
      />
      {!readOnly && (language === "json" || language === "xml") && (
        <Button size="sm" variant="ghost" onClick={beautify} data-testid="body-beautify">
          Beautify
        </Button>
      )}
    </span>
  );
});

interface ContentProps {
  body: PayloadBody;
  set: (change: Partial<PayloadBody>) => void;
  readOnly: boolean;
  files: BodyFileMarks;
}

function BodyContent({ body, set, readOnly, files }: ContentProps) {
  const variables = useVariableContext()?.lookup;
  switch (body.mode) {
    case "none":
      return <p className="vl-body-none">This request does not have a body</p>;
    case "raw":
      return (
        <div className="vl-body-editor">
          <CodeEditor
            value={body.raw}
            onChange={(raw) => set({ raw })}
            language={body.rawLanguage}
            readOnly={readOnly}
            testId="body-raw-editor"
            ariaLabel="Request body"
            variables={variables}
          />
        </div>
      );
    case "urlencoded":
      return (
        <KeyValueTable
          rows={body.urlencoded}
          onChange={(urlencoded) => set({ urlencoded })}
          testIdPrefix="urlencoded"
          variableValues
          bulkEdit
          readOnly={readOnly}
        />
      );
    case "formdata":
      return <FormDataTable rows={body.formdata} onChange={(formdata) => set({ formdata })} files={files} readOnly={readOnly} />;
    case "binary":
      return <BinaryBody body={body} set={set} readOnly={readOnly} files={files} />;
    default: {
      const never: never = body.mode;
      return never;
    }
  }
}

function BinaryBody({ body, set, readOnly, files }: ContentProps) {
  const pickFile = usePickFile(files.requestId);
  const path = body.binary.filePath;
  const choose = async () => {
    const picked = await pickFile();
    if (picked !== null) set({ binary: { filePath: picked } });
  };
  const note = path === null ? null : files.missing.has(path) ? FILE_NOT_FOUND : files.unpicked.has(path) ? FILE_NOT_PICKED_HERE : null;
  return (
    <div className="vl-body-binary">
      {!readOnly && (
        <Button size="sm" onClick={() => void choose()} data-testid="body-binary-select">
          {path === null ? "Select file" : "Change file"}
        </Button>
      )}
      <span
        className={cx("vl-body-binary-file", path !== null && files.missing.has(path) && "vl-file-missing", path !== null && files.unpicked.has(path) && "vl-file-unpicked")}
        title={path ?? undefined}
        data-testid="body-binary-file"
      >
        <span className="vl-body-binary-path">{path ?? "No file selected"}</span>
        {note !== null && (
          <span className="vl-file-missing-note" data-testid="body-binary-note">
            {note}
          </span>
        )}
      </span>
    </div>
  );
}
